# Front door: every target installs what is missing, configures and builds.
BUILD   ?= build
JOBS    ?= $(shell nproc)
ARGS    ?=

.PHONY: all setup configure build test bench sample run clean fuzz standalone

all: build

setup:
	@bash tools/setup-deps

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks, which the default build leaves out; each runs on its own from $(BUILD)/bench.
bench: configure
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)

sample: build
	@$(BUILD)/tools/mkinstall --data data --exe $(BUILD)/app/kelvara/kelvara --out $(BUILD)/install

# The client with kvpeer, its login server, beside it (tools/run-client tells how).
run: sample
	@bash tools/run-client $(BUILD) $(ARGS)

# libFuzzer targets under the sanitizers in their own build folder, FUZZ_SECONDS each.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 1

fuzz:
	@bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Every source compiled on its own, without unity batches or precompiled headers
# (TARGETS=test_host narrows it to one target).
standalone: setup
	@bash tools/check-standalone $(TARGETS)

clean:
	@rm -rf $(BUILD) build-standalone
