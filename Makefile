# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Without a display the tests that open real windows run on a virtual X server, so they are not skipped.
TEST_DISPLAY ?= $(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(shell command -v xvfb-run >/dev/null 2>&1 && echo "xvfb-run -a -s '-screen 0 1280x1024x24'"))

.PHONY: deps configure build run test bench clean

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
