# Front door of the project: every command the README names.
BUILD_DIR ?= build
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
JOBS ?= $(shell nproc)
ARGS ?=
CTEST_ARGS ?=

# Debian packages the build, the tests and the gateway need.
PACKAGES := cmake make g++ ninja-build pkg-config qt6-base-dev libboost1.81-dev libssl-dev \
            nlohmann-json3-dev libgtest-dev chromium fonts-dejavu-core node-qrcode-generator \
            libsqlite3-dev libzbar-dev libqrencode-dev python3-prometheus-client
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FORMAT_PACKAGES := clang-format

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test format fuzz sanitize bench demo dashboard-pictures clean install package

all: build

# Installs only what is missing, so a prepared machine skips apt entirely. The dashboard's
# assets and browser test need node and npm: Debian's own when none is on the PATH.
deps:
	@./scripts/ensure-packages $(PACKAGES)
	@command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1 || ./scripts/ensure-packages nodejs npm

# ccache, where installed, makes rebuilds in several checkouts cheap; it is never required.
CCACHE := $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the program and what it needs at run time (content, web assets, page script: the
# program's target depends on them); the test programs are built by make build and make test.
run: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target revivari-zirizavu
	$(BUILD_DIR)/app/revivari-zirizavu $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# PREFIX and DESTDIR as usual: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package (CPack) in $(BUILD_DIR).
package: build
	cd $(BUILD_DIR) && cpack -G DEB

format:
	@./scripts/ensure-packages $(FORMAT_PACKAGES)
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The gateway against the offline WhatsApp Web simulator (tests/support/PageSimulator).
demo: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target revivari-zirizavu demo
	$(BUILD_DIR)/tests/demo --app $(BUILD_DIR)/app/revivari-zirizavu $(ARGS)

# The README's pictures of the dashboard, from the running gateway and the page simulator.
dashboard-pictures: build
	rm -rf $(BUILD_DIR)/screenshots/readme
	SCREENSHOT_DIR=$(CURDIR)/$(BUILD_DIR)/screenshots/readme $(BUILD_DIR)/tests/dashboard_browser \
	  --app $(BUILD_DIR)/app/revivari-zirizavu -- $(BUILD_DIR)/web/tests/dashboard.test.mjs
	mkdir -p docs
	cp $(BUILD_DIR)/screenshots/readme/home-connected.png docs/dashboard-home.png
	cp $(BUILD_DIR)/screenshots/readme/qrcode.png docs/dashboard-qrcode.png

fuzz:
	@./scripts/ensure-packages $(PACKAGES) $(FUZZ_PACKAGES)
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRZ_BUILD_FUZZ=ON -DRZ_BUILD_TESTS=OFF -DRZ_BUILD_BENCH=OFF -DRZ_BUILD_GUI=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@./scripts/run-fuzzers $(FUZZ_DIR)/fuzz $(FUZZ_SECONDS)

# The whole suite under AddressSanitizer+UBSan (build-asan) and ThreadSanitizer (build-tsan);
# SANITIZERS="tsan" runs one, CTEST_ARGS passes on filters. Not part of make test.
SANITIZERS ?= asan tsan
sanitize: deps
	JOBS=$(JOBS) CTEST_ARGS="$(CTEST_ARGS)" ./scripts/run-sanitizers $(SANITIZERS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) build-asan build-tsan
