# Wraps the CMake build: `make demo` runs the suite on simulated cards,
# `make test` runs every test under AddressSanitizer and UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build test unit fuzz demo bench storm-seeds clean
all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

unit: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 300

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN_FUZZ=ON -DVORN_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target vorn_fuzzers
	rm -f $(FUZZ_BUILD)/fuzz/*.summary
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j$(JOBS) -L fuzz; status=$$?; \
	  echo "Fuzz targets, $(FUZZ_SECONDS) s each:"; cat fuzz/*.summary; exit $$status

test: unit fuzz

# Only what the demo runs: the programs and the two modules, no test or benchmark.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target vorn_demo
	scripts/demo.sh $(BUILD)

bench: build
	scripts/bench.sh $(BUILD)

# The kova suite's call storm over the seeds 1 to 128, under the sanitizers as the suite runs it.
storm-seeds: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j$(JOBS) --target kova_tests
	scripts/kova-storm-seeds.sh $(TEST_BUILD) 1 128 $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
