# make run   — install what is missing, build, run the demo in a window
# make test  — install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ARGS  ?=
FUZZ_SECONDS ?= 600
FUZZ_JOBS    ?= 8

.PHONY: all deps configure build run test sanitize bench song song-picture fuzz-song clean dos dos-deps dos-programs dos-test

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

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DEGATORUS_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

# The demo's own song, made again from tools/make_song.cpp.
song: build
	./$(BUILD)/tools/make_song assets/music/egatorus.d00

# The song's first 30 s as a spectrogram in docs/, with its figures: what the tune
# holds, seen without listening.
song-picture: build
	./$(BUILD)/egatorus --headless --frames 2103 --music assets/music/egatorus.d00 --wav $(BUILD)/song-30s.wav
	./$(BUILD)/tools/spectrogram $(BUILD)/song-30s.wav docs/song-spectrogram.png 30

# The song path under libFuzzer with ASan and UBSan, FUZZ_SECONDS long in FUZZ_JOBS
# processes (installs clang 14 and its libFuzzer when they are missing). New inputs go
# to build-fuzz/corpus-song, a failing input to build-fuzz/crash-*; the seeds are
# fuzz/corpus/song.
fuzz-song:
	@scripts/deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DEGATORUS_FUZZ=ON -DEGATORUS_WINDOW=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_song
	mkdir -p build-fuzz/corpus-song
	./build-fuzz/fuzz_song -fork=$(FUZZ_JOBS) -max_total_time=$(FUZZ_SECONDS) -max_len=65535 -timeout=20 -rss_limit_mb=4096 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus-song fuzz/corpus/song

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
	$(WEB_ENV) emcmake cmake -S . -B $(BUILD)/web-build -DCMAKE_BUILD_TYPE=Release -DEGATORUS_WEB_OUT=$(abspath $(BUILD))/web >/dev/null
	$(WEB_ENV) cmake --build $(BUILD)/web-build -j $(JOBS)

serve: web
	node tests/web/serve.js $(BUILD)/web $(WEB_PORT)

web-test: web build
	@scripts/deps.sh web-test
	@[ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund)
	EGATORUS_WEB=$(BUILD)/web EGATORUS_BIN=$(BUILD)/egatorus timeout 600 node --test tests/web/

# The DOS program (build/dos/EGATORUS.EXE) and its test in DOSBox under Xvfb.
include src/dos/dos.mk

dos-deps:
	@scripts/deps.sh dos

dos: dos-deps
	@$(MAKE) --no-print-directory dos-programs

dos-test: dos build
	scripts/dos_test.sh $(BUILD)
