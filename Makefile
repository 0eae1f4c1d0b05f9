# make run     — install what is missing, build, run the demo in a window
# make test    — install what is missing, build, run every test
# make install — build, then install under PREFIX (default /usr/local), staged in DESTDIR
# make deb     — build, then the Debian package, $(BUILD)/package/egatorus_*.deb
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ARGS  ?=
FUZZ_SECONDS ?= 600
FUZZ_JOBS    ?= 8
SOAK_SECONDS ?= 3600

.PHONY: all deps configure build run test sanitize bench song song-picture soak clean dos dos-deps dos-programs dos-test \
        format format-check install deb deb-test

all: build

.DELETE_ON_ERROR:

deps:
	@scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/egatorus $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program, its song, manual page, bash completion, desktop entry, icon and licences
# (CMakeLists.txt says where each goes).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package (CPack): its Depends from dpkg-shlibdeps, which deps installs.
deb: build
	@scripts/deps.sh deb
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

# The package unpacked into a temporary root and run from there (packaging/deb_test.sh).
deb-test: deb
	packaging/deb_test.sh $(BUILD)

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DEGATORUS_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The house format (.clang-format): format rewrites the tree, format-check fails on a
# file that is not formatted (CI runs it).
format:
	@scripts/deps.sh format
	@scripts/format.sh

format-check:
	@scripts/deps.sh format
	@scripts/format.sh --check

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

# The demo's own song, made again from tools/content/make_song.cpp.
song: build
	./$(BUILD)/tools/make_song assets/music/egatorus.d00

# The song's first 30 s as a spectrogram in docs/, with its figures: what the tune
# holds, seen without listening.
song-picture: build
	./$(BUILD)/egatorus --headless --frames 2103 --music assets/music/egatorus.d00 --wav $(BUILD)/song-30s.wav
	./$(BUILD)/tools/spectrogram $(BUILD)/song-30s.wav docs/song-spectrogram.png 30

# The fuzzers, fuzz/NAME_fuzz.cpp, under libFuzzer with ASan and UBSan (installs clang 14
# and its libFuzzer when they are missing). make fuzz-NAME runs one for FUZZ_SECONDS in
# FUZZ_JOBS processes; make fuzz runs them all side by side, each one's log in
# build-fuzz/NAME.log. New inputs go to build-fuzz/corpus-NAME, a failing input to
# build-fuzz/NAME-crash-*; the seeds are fuzz/corpus/NAME.
FUZZERS := $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
FUZZ_MAXLEN_song := 65535
fuzz-run = mkdir -p build-fuzz/corpus-$(1) && ./build-fuzz/fuzz_$(1) -fork=$(FUZZ_JOBS) \
  -max_total_time=$(FUZZ_SECONDS) -max_len=$(or $(FUZZ_MAXLEN_$(1)),4096) -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix=build-fuzz/$(1)- build-fuzz/corpus-$(1) fuzz/corpus/$(1)

.PHONY: fuzz fuzz-build $(addprefix fuzz-,$(FUZZERS))

fuzz-build:
	@scripts/deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DEGATORUS_FUZZ=ON -DEGATORUS_WINDOW=OFF
	cmake --build build-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZERS))

$(addprefix fuzz-,$(FUZZERS)): fuzz-%: fuzz-build
	$(call fuzz-run,$*)

fuzz: fuzz-build
	@status=0; pids=; \
	$(foreach f,$(FUZZERS),( $(call fuzz-run,$(f)) ) > build-fuzz/$(f).log 2>&1 & pids="$$pids $$!"; echo "fuzz-$(f): build-fuzz/$(f).log";) \
	for p in $$pids; do wait $$p || status=1; done; \
	for f in $(FUZZERS); do tail -n 3 build-fuzz/$$f.log; done; exit $$status

# The soak, not part of make test: 100,000 displayed frames headless on each adapter,
# then SOAK_SECONDS of the paced machine (tools/checks/soak.cpp says what it checks).
soak: build
	./$(BUILD)/tools/soak --frames 100000 --seconds $(SOAK_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz

# The demo as a web page (emscripten), in $(BUILD)/web; served on 127.0.0.1 only;
# tested in headless Chromium through Playwright. Their packages are optional and
# installed only for these targets.
WEB_PORT ?= 8070
WEB_ENV = NODE_PATH=/usr/share/nodejs
.PHONY: web serve web-test

web:
	@scripts/deps.sh web
	$(WEB_ENV) emcmake cmake -S . -B $(BUILD)/web-build -DCMAKE_BUILD_TYPE=Release -DEGATORUS_WEB_OUT=$(abspath $(BUILD))/web \
	  -DEGATORUS_FM_SOURCE="$$(scripts/deps.sh fm-source)" >/dev/null
	$(WEB_ENV) cmake --build $(BUILD)/web-build -j $(JOBS)

serve: web
	node tests/web/serve.js $(BUILD)/web $(WEB_PORT)

# The test files run one at a time: the server's fuzzer would take the processor from
# the page's paced tests.
web-test: web build
	@scripts/deps.sh web-test
	@[ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund)
	EGATORUS_WEB=$(BUILD)/web EGATORUS_BIN=$(BUILD)/egatorus timeout 600 node --test --test-concurrency=1 tests/web/

# The DOS program (build/dos/EGATORUS.EXE) and its test in DOSBox under Xvfb.
include src/dos/dos.mk

dos-deps:
	@scripts/deps.sh dos

dos: dos-deps
	@$(MAKE) --no-print-directory dos-programs

dos-test: dos build
	scripts/dos_test.sh $(BUILD)
	scripts/dos_machines_test.sh $(BUILD)
