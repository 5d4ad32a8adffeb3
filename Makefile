# The two set-up commands of a fresh Debian machine: `make run` and `make test`.
# Each installs the Debian packages the build needs, configures, builds and runs.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
NOGIF_BUILD ?= build-nogif
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 600
FILE       ?= examples/demo.ans
JOBS       ?= $(shell nproc)

# What building and running needs, and what the tests need on top of it.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config zlib1g-dev libspng-dev libsdl2-dev \
                  libchafa-dev libarchive-dev googletest libgtest-dev vgabios \
                  console-data
TEST_PACKAGES  := $(BUILD_PACKAGES) libgif-dev clang clang-tidy libclang-rt-14-dev libfuzzer-14-dev \
                  xvfb x11-apps \
                  imagemagick xdotool tmux sox dpkg-dev file man-db python3 xterm libsixel-bin \
                  ansilove

CMAKE_FLAGS := -G Ninja -DANSISCOPE_WERROR=ON
# libFuzzer targets with ASan and UBSan; -O1 keeps the asserts and a useful speed.
FUZZ_CMAKE_FLAGS := -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                    -DCMAKE_BUILD_TYPE=RelWithDebInfo '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g' \
                    -DANSISCOPE_FUZZ=ON -DANSISCOPE_TESTS=OFF

.PHONY: all run test build build-asan build-fuzz build-tsan tsan check-nogif deps deps-test fuzz bench docs install package clean

all: build

# Installs the missing packages as root; otherwise prints the exact command and stops.
define ensure_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Run:"; echo "  sudo apt-get install -y $$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call ensure_packages,$(BUILD_PACKAGES))

deps-test:
	$(call ensure_packages,$(TEST_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DANSISCOPE_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build-fuzz: deps-test
	cmake -S . -B $(FUZZ_BUILD) $(FUZZ_CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# ThreadSanitizer (clang) over the real-time engine: the window, the terminal, the audio
# callback, keys, breaks, stop and continue. `make test` runs it where clang is installed.
TSAN_CMAKE_FLAGS := -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANSISCOPE_TSAN=ON
build-tsan: deps-test
	cmake -S . -B $(TSAN_BUILD) $(TSAN_CMAKE_FLAGS) >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target ansiscope unit_tests

tsan: build-tsan
	bash tests/tsan/run.sh $(TSAN_BUILD) .

# A build as on a machine without giflib (the program's GIF encoder is its own; giflib
# only decodes in the tests): it needs no libgif, and --gif writes the same bytes.
check-nogif: deps
	cmake -S . -B $(NOGIF_BUILD) -G Ninja -DANSISCOPE_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DANSISCOPE_TESTS=OFF >/dev/null
	cmake --build $(NOGIF_BUILD) -j $(JOBS) --target ansiscope
	bash tests/checks/nogif_check.sh ./$(NOGIF_BUILD)/ansiscope .

# Every fuzz target for FUZZ_SECONDS, side by side; `make test` gives each 20 s.
fuzz: build-fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) bash tests/scripts/fuzz_run.sh $(FUZZ_BUILD)/ansiscope .

run: build
	./$(BUILD)/ansiscope $(FILE)

# The browser test runs among the native build's tests (ctest web.browser), so the web
# build and its driver come first.
test: deps-test build build-asan build-fuzz check-nogif web-test-deps
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)
	FUZZ_SECONDS=20 FUZZ_JOBS=$(JOBS) bash tests/scripts/fuzz_run.sh $(FUZZ_BUILD)/ansiscope .
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory tsan; \
	 else echo "no clang: the ThreadSanitizer run is left out"; fi

# The pictures of the README: the shipped examples as ansiscope itself renders them.
DOCS_RUN = ./$(BUILD)/ansiscope --display=none
docs: build
	@mkdir -p docs
	$(DOCS_RUN) --png=docs/demo.png examples/demo.ans
	$(DOCS_RUN) --gif=docs/demo.gif --wav=docs/demo.wav examples/demo.ans
	$(DOCS_RUN) --png=docs/colours.png examples/colours.ans
	$(DOCS_RUN) --png=docs/graphics.png examples/graphics.ans
	$(DOCS_RUN) --adapter=ega --png=docs/graphics-ega.png examples/graphics.ans
	$(DOCS_RUN) --png=docs/animation.png examples/animation.ans

# `make install` (PREFIX=/usr/local, DESTDIR for staging): binary, man page, examples.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb in $(BUILD)/: dpkg-shlibdeps (dpkg-dev) works out its library dependencies.
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
package: build
	$(call ensure_packages,$(PACKAGE_PACKAGES))
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/ansiscope_*.deb

bench: build
	@for b in bench/*.sh; do echo "== $$b"; bash $$b ./$(BUILD)/ansiscope || exit 1; done

clean: web-clean
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(NOGIF_BUILD) $(TSAN_BUILD)

# ---- the web player ---------------------------------------------------------------------
# `make web`: the browser host built with Debian's emscripten; build-web/site/ then holds the
# files to deploy and nothing else (ansiscope.js, ansiscope.wasm and the player page
# index.html) for any static file server; the build's own files stay in build-web/.
WEB_BUILD ?= build-web
WEB_SITE = $(WEB_BUILD)/site
WEB_PACKAGES := emscripten node-acorn binaryen vgabios console-data zlib1g-dev cmake ninja-build g++
# npm comes with some builds of node: Debian's package only where the command is missing.
WEB_TEST_PACKAGES := $(WEB_PACKAGES) nodejs chromium $(if $(shell command -v npm),,npm)
# Debian's emscripten runs its optimiser with the system's acorn. Its ports (zlib and the
# like) would need the network: none is used.
WEB_ENV := NODE_PATH=/usr/share/nodejs
# The browser test's driver, from the npm registry; it drives Debian's chromium and
# downloads no browser.
PLAYWRIGHT_CORE ?= playwright-core@1.66.1

.PHONY: web web-serve web-test-deps web-test web-docs web-clean

web:
	$(call ensure_packages,$(WEB_PACKAGES))
	$(WEB_ENV) emcmake cmake -S web -B $(WEB_BUILD) -G Ninja -DANSISCOPE_WERROR=ON >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

web-serve: web
	@echo "The player: http://127.0.0.1:8000/ (Ctrl+C ends the server)"
	cd $(WEB_SITE) && python3 -m http.server 8000 --bind 127.0.0.1

web-test-deps: web
	$(call ensure_packages,$(WEB_TEST_PACKAGES))
	@test -f $(WEB_BUILD)/node/node_modules/playwright-core/package.json || \
	  (mkdir -p $(WEB_BUILD)/node && cd $(WEB_BUILD)/node && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 \
	   npm install --no-audit --no-fund --loglevel=error $(PLAYWRIGHT_CORE))

web-test: build web-test-deps
	bash tests/web/run.sh ./$(BUILD)/ansiscope . $(WEB_BUILD)

# The README's picture of the player page, taken by the browser test.
web-docs: build web-test-deps
	bash tests/web/run.sh ./$(BUILD)/ansiscope . $(WEB_BUILD) docs/web-player.png

web-clean:
	rm -rf $(WEB_BUILD)
