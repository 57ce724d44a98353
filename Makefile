# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Without a display the tests that open real windows run on a virtual X server, so they are not skipped.
TEST_DISPLAY ?= $(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(shell command -v xvfb-run >/dev/null 2>&1 && echo "xvfb-run -a -s '-screen 0 1280x1024x24'"))

# Fuzz targets and sanitizer builds, each in a folder of its own (clang 16 comes from
# scripts/install-dev-tools.sh). LABELS names the test labels a sanitizer run runs (empty: every
# test) and TARGETS what it builds (empty: everything, or for test-tsan the tests of its labels).
FUZZ_BUILD_DIR ?= build-fuzz
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
LABELS ?=
TARGETS ?=
# The modules that run on several threads: what the thread sanitizer run covers by default.
TSAN_LABELS ?= runtime net http_client bridge gateway push_records candle_feed feed feed_watch trade_store ui_core
TSAN_TARGETS ?= platform_runtime_tests platform_net_tests platform_ui_core_tests src_http_client_tests \
	src_data_bridge_tests src_data_bridge_push_records_tests src_data_candle_feed_tests src_data_feed_tests \
	src_data_feed_watch_tests src_data_trade_store_tests
empty :=
space := $(empty) $(empty)
# `label_pattern <labels>`: a ctest -L pattern for exactly those labels.
label_pattern = ^($(subst $(space),|,$(strip $(1))))$$

.PHONY: deps configure build run test bench clean fuzz test-asan test-tsan

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@bash scripts/run-terminal.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && $(TEST_DISPLAY) ctest --output-on-failure --parallel $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD_DIR)/bench_*; do [ -x "$$b" ] && "$$b"; done
	@bash scripts/measure-run.sh $(BUILD_DIR)

fuzz: deps
	@bash scripts/install-dev-tools.sh
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --parallel $(JOBS) --target fuzz

# `sanitized_test <build folder> <sanitizer> <labels> <targets>`
sanitized_test = cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=$(2) \
		-DORVANE_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null && \
	cmake --build $(1) --parallel $(JOBS) $(if $(strip $(4)),--target $(4)) && \
	cd $(1) && $(TEST_DISPLAY) ctest --output-on-failure --parallel $(JOBS) --timeout 900 \
		$(if $(strip $(3)),-L '$(call label_pattern,$(3))')

test-asan: deps
	@$(call sanitized_test,$(ASAN_BUILD_DIR),address,$(LABELS),$(TARGETS))

test-tsan: deps
	@$(call sanitized_test,$(TSAN_BUILD_DIR),thread,$(or $(LABELS),$(TSAN_LABELS)),$(or $(TARGETS),$(TSAN_TARGETS)))

clean:
	@rm -rf $(BUILD_DIR)

# Checks of the tree. `tidy` runs clang-tidy over the files changed against BASE, `tidy-all` over
# every file (clang-tidy comes from scripts/install-dev-tools.sh; TIDY_FLAGS passes options such as
# `--jobs 4` or `--launcher CMD` to scripts/tidy.py).
BASE ?= main
TIDY_FLAGS ?=
.PHONY: check-layering tidy tidy-all

check-layering:
	@python3 scripts/check-layering.py

tidy: configure
	@bash scripts/install-dev-tools.sh
	@python3 scripts/tidy.py --build $(BUILD_DIR) --base $(BASE) $(TIDY_FLAGS)

tidy-all: configure
	@bash scripts/install-dev-tools.sh
	@python3 scripts/tidy.py --build $(BUILD_DIR) --all $(TIDY_FLAGS)
