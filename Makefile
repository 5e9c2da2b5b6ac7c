# make run   installs what is missing, builds, and starts the wizard
# make test  installs what is missing, builds with sanitizers, runs every test
#            inside an isolated network namespace
# make fakes builds the programs and the fake peers for running them by hand
#            (build/run/fake_solution_stream, build/run/fake_module, the
#            stand-in programs build/run/tuk_stub.sh and monitor_stub.sh)
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: run test build fakes deps bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The fakes come into the tree with the benchmarks (ZELVO_BUILD_BENCH, on by
# default), so that `make build` builds them too.
fakes: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target Zelvo-Wizard Zelvo_GUI fake_solution_stream fake_module \
		screen_grab fake_stubs

run: build
	@scripts/start-program $(BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON -DZELVO_BUILD_BENCH=OFF
	cmake --build $(TEST_BUILD) -j $(JOBS)
	scripts/isolated ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZELVO_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

# make fuzz  runs every libFuzzer target (clang's libFuzzer needed) for
#            FUZZ_SECONDS each, FUZZ_JOBS at a time, inside the isolated
#            namespace, and prints per target: executions, cov/ft, findings
#            (crash inputs stay in $(FUZZ_BUILD)/tests/*/*_fuzz/run/*/artifacts)
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 3
FUZZ_BUILD ?= build-fuzz-long
.PHONY: fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZELVO_BUILD_BENCH=OFF -DZELVO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	rm -rf $(FUZZ_BUILD)/fuzz-summary
	scripts/isolated ctest --test-dir $(FUZZ_BUILD) -L fuzz -j $(FUZZ_JOBS) --output-on-failure; \
		status=$$?; echo; cat $(FUZZ_BUILD)/fuzz-summary/*.txt 2>/dev/null || echo "no fuzz targets (clang's libFuzzer missing?)"; \
		exit $$status

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench
