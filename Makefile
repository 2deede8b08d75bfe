# The two commands a new user runs first: "make demo" and "make test".

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
JOBS       ?= 2
CMAKE_FLAGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=

# The make that "cmake --build" starts inherits this, so no make in the chain
# announces the directories it enters.
MAKEFLAGS += --no-print-directory

.PHONY: all demo test test-asan test-tsan test-clang install deps bench bench-png fuzz check-books check-epub check-browser check-browser-all format check-format clean

all: $(BUILD)/tolvane

deps:
	@tools/ensure_deps.sh

# Holds the CMAKE_FLAGS of the last configure and changes when they do, so
# that new flags configure the build folder again.
$(BUILD)/cmake-flags.txt: FORCE
	@mkdir -p $(BUILD)
	@echo '$(CMAKE_FLAGS)' | cmp -s - $@ || echo '$(CMAKE_FLAGS)' >$@

$(BUILD)/Makefile: CMakeLists.txt $(BUILD)/cmake-flags.txt
	@tools/ensure_deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(BUILD)/tolvane: $(BUILD)/Makefile FORCE
	cmake --build $(BUILD) -j $(JOBS)

demo: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target tolvane sample_books
	@rm -rf demo
	@mkdir -p demo
	$(BUILD)/tolvane $(BUILD)/samples demo
	@echo
	@echo "Open demo/tolvane/tolvane.html in a browser to read the converted sample book."

test: $(BUILD)/tolvane
	@tools/check_layers.sh --self-test
	@tools/check_layers.sh
	@if command -v python3 >/dev/null 2>&1; then python3 tools/check_nesting.py --self-test; \
	else echo "tools/check_nesting.py --self-test skipped: no python3"; fi
	$(BUILD)/tolvane_tests --gtest_brief=1
	@tools/check_install.sh $(BUILD)

# make install [PREFIX=/usr/local] [DESTDIR=/staging/root]
install: $(BUILD)/tolvane
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test-asan:
	@tools/ensure_deps.sh
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_BUILD)/tolvane_tests --gtest_brief=1

# The suite under ThreadSanitizer: books and pictures converted on several
# threads must share nothing they change.
test-tsan:
	@tools/ensure_deps.sh
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_BUILD)/tolvane_tests --gtest_brief=1

# The test suite built with Clang, which warns about other things than GCC.
# A debug build, as the optimizer adds no Clang warnings and costs time.
test-clang:
	@tools/ensure_deps.sh clang
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target tolvane_tests
	$(CLANG_BUILD)/tolvane_tests --gtest_brief=1

bench-png:
	@tools/ensure_deps.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BENCH=ON -DTOLVANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target png_bench
	build-bench/png_bench

bench:
	@tools/ensure_deps.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BENCH=ON -DTOLVANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	tools/bench.sh build-bench

FUZZ_SECONDS ?= 60
fuzz:
	@tools/ensure_deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	tools/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

check-books:
	@tools/ensure_deps.sh check-books
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target tolvane
	tools/check_books.sh $(ASAN_BUILD)/tolvane ../shared/books

# Every book of ../shared/books converted with -E: epubcheck on each e-book
# (no error, no warning) and its ZIP read with Python's zipfile.
check-epub: $(BUILD)/Makefile
	@tools/ensure_deps.sh epub
	cmake --build $(BUILD) -j $(JOBS) --target tolvane
	tools/check_epub.sh $(BUILD)/tolvane ../shared/books

# The reading site (-M) in headless Chromium with puppeteer-core and axe-core
# (installed into tools/browser/node_modules when missing): the sample books
# and every folder of ../shared/books, a sample of their pages at phone width.
# Screenshots go to $(BUILD)/browser-check/shots. Skipped with a line when
# Chromium cannot be had. check-browser-all checks every page for sideways
# scrolling (some minutes).
check-browser: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target tolvane sample_books
	@tools/check_browser.sh $(BUILD)

check-browser-all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target tolvane sample_books
	@tools/check_browser.sh $(BUILD) --all

# The house style of .clang-format, applied to every C++ file or checked.
format:
	@tools/ensure_deps.sh format
	@tools/format.sh

check-format:
	@tools/ensure_deps.sh format
	@tools/format.sh --check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) build-bench build-fuzz build-plain demo

FORCE:
