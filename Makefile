# Thin wrapper over CMake: `make run`, `make test`, `make bench`, `make fuzz`,
# `make deb`; `make format-check` and `make format` for the layout.
BUILD ?= build
BENCH_BUILD ?= build-bench
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= build-deb
FUZZ_TIME ?= 120
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= samples/sample.txt

.PHONY: all build viewer run test test-asan fuzz deps viewer-deps bench deb clean install format \
	format-check

all: build

# What the tests, benchmarks and checks need; viewer-deps: what building the
# viewer alone needs.
deps:
	@scripts/install-deps.sh test

viewer-deps:
	@scripts/install-deps.sh viewer

# A build tree made for the viewer alone leaves the tests out, so that it
# configures without their packages; `make build` (and `make test`) turns
# them on in the same tree.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DLOOKAT_TESTS=OFF

build: deps
	cmake -S . -B $(BUILD) -DLOOKAT_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

viewer: viewer-deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target lookat

run: viewer
	$(BUILD)/lookat "$(FILE)"

# The layout check, a short fuzzing run, the suite under the sanitizers, then
# the plain build's tests, whose summary closes the output.
test: deps build
	$(MAKE) format-check
	$(MAKE) fuzz FUZZ_TIME=30
	$(MAKE) test-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# the first fault ends the test that met it.
SANITIZER_ENV = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DLOOKAT_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang), each for FUZZ_TIME seconds: the viewer from
# the seeds in fuzz/corpus, what it adds going to $(FUZZ_BUILD)/corpus; then
# the direct renderer against libvterm, from $(FUZZ_BUILD)/renderer-corpus.
# A crash goes to $(FUZZ_BUILD)/crashes and ends the run with an error.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DLOOKAT_FUZZ=ON -DLOOKAT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target lookat_fuzz lookat_renderer_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/renderer-corpus $(FUZZ_BUILD)/crashes
	$(FUZZ_BUILD)/fuzz/lookat_fuzz -max_total_time=$(FUZZ_TIME) -timeout=10 -max_len=8192 \
		-print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/ \
		$(FUZZ_BUILD)/corpus fuzz/corpus
	$(FUZZ_BUILD)/fuzz/lookat_renderer_fuzz -max_total_time=$(FUZZ_TIME) -timeout=10 \
		-max_len=4096 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/renderer- \
		$(FUZZ_BUILD)/renderer-corpus

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLOOKAT_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

# The Debian package from a Release build of its own:
# $(DEB_BUILD)/lookat_<version>-1_<arch>.deb.
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DLOOKAT_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# The sources against .clang-format: format-check fails where a file drifts
# and changes nothing, format rewrites the files that drift.
format-check: deps
	scripts/check-format.sh

format: deps
	scripts/check-format.sh --fix

install: viewer
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
