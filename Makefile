# make run   — install what is missing, build, run the demo in a window
# make test  — install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ARGS  ?=

.PHONY: all deps configure build run test sanitize bench song clean

all: build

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

clean:
	rm -rf $(BUILD) build-asan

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
