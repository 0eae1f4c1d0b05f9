# make run   — install what is missing, build, run the demo in a window
# make test  — install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ARGS  ?=

.PHONY: all deps configure build run test sanitize bench song clean dos dos-deps dos-programs dos-test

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

clean:
	rm -rf $(BUILD) build-asan

# The DOS program (build/dos/EGATORUS.EXE) and its test in DOSBox under Xvfb.
include src/dos/dos.mk

dos-deps:
	@scripts/deps.sh dos

dos: dos-deps
	@$(MAKE) --no-print-directory dos-programs

dos-test: dos build
	scripts/dos_test.sh $(BUILD)
