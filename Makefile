# The whole set-up: `make run` and `make test`. Everything else is a detail of these two.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_GENERATOR ?= Ninja
# The benchmark programs (benchmarks/) are built only when asked: make BENCHMARKS=ON build
BENCHMARKS ?= OFF
# Libraries compiled in batches of sources: a whole build from scratch at -j2 took 17.5 min
# and 29 CPU-minutes instead of 28.5 and 47. Takes effect when the build folder is configured.
UNITY ?= ON

# Where `make install` puts the application (the binary in $(PREFIX)/bin, its data, desktop
# entry, metainfo and icons under $(PREFIX)/share). DESTDIR is honoured for packaging.
PREFIX ?= /usr/local

.PHONY: run test build configure deps clean install

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -G "$(CMAKE_GENERATOR)" -DKINORA_BUILD_BENCHMARKS=$(BENCHMARKS) -DKINORA_UNITY_BUILD=$(UNITY); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The set-up comes before the display check, so that xvfb-run, which it installs, is there to try.
run: deps
	@if [ -z "$$DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "needs an X display: try xvfb-run make run" >&2; exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	@$(BUILD_DIR)/bin/plinkwave-kinora

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 600

install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	@rm -rf $(BUILD_DIR)
