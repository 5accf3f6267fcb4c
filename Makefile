# Front door: `make test` runs every test, `make demo` plays the demo game, `make install`
# installs the engine and the author's kit under PREFIX (DESTDIR is honoured), and
# `make package` makes the Debian package in the build folder.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# Sanitizer build: the whole suite again under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer. The suppressions name system libraries only.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Fuzz build (clang, libFuzzer): `make fuzz` runs each target FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

# Web build (Emscripten): the engine as WebAssembly and the page, which quillmere-web
# (a tool of the desktop build) publishes games with.
# `make web` publishes the demo to WEB_SITE; `make test` adds the browser tests when
# Chromium is installed. Debian's emscripten runs its JavaScript tools with the
# machine's Node.js, which finds Debian's acorn through NODE_PATH.
WEB_BUILD ?= build-web
WEB_SITE ?= $(WEB_BUILD)/demo-site
WEB_ENV = NODE_PATH=/usr/share/nodejs
WEB_SOURCES = src/platform/web/dialog.cpp src/platform/web/mixer.cpp src/platform/web/sdl.cpp \
	src/engine/main_web.cpp  # Emscripten's: not in the desktop's lint

.PHONY: all deps build test demo clean sanitize-build fuzz-build fuzz lint install package web web-build web-bench

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQM_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON $(CMAKE_FLAGS)

sanitize-build: deps $(ASAN_BUILD)/CMakeCache.txt
	$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j$(JOBS)

$(WEB_BUILD)/CMakeCache.txt:
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release

web-build: deps $(WEB_BUILD)/CMakeCache.txt
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j$(JOBS)

web: build web-build
	$(BUILD)/tools/web/quillmere-web --engine $(WEB_BUILD) --id quillmere-demo --title "湖心灯 · Quillmere demo" $(BUILD)/demo $(WEB_SITE)
	@echo "Serve it with any static server, e.g.: python3 -m http.server -d $(WEB_SITE) 8000"

# Bytes transferred, time to the title and idle CPU of the page, beside the desktop's.
web-bench: web
	bash bench/web.sh $(BUILD) $(WEB_BUILD)

# The browser tests need the web build; Chromium is known only once deps has run.
test: build sanitize-build
	@if command -v chromium >/dev/null 2>&1; then $(MAKE) --no-print-directory web-build; fi
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j$(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure --timeout 600 -j$(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON \
		-DQM_TESTS=OFF -DQM_TOOLS=OFF $(CMAKE_FLAGS)

fuzz-build: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) --target fuzz_all -j$(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD)

# Static analysis of the engine and the tools; both should report nothing.
lint: build
	cppcheck --quiet --error-exitcode=1 --library=cppcheck.cfg --enable=warning,performance,portability \
		-D'__attribute__(x)=' -I src $(addprefix -i ,$(WEB_SOURCES)) src tools
	clang-tidy -p $(BUILD) --quiet $(filter-out $(WEB_SOURCES),$(wildcard src/*/*.cpp tools/*/*.cpp))

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

demo: build
	@bash scripts/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
