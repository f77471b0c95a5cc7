# Thin wrapper over the CMake presets; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run release sanitize tsan test test-release test-sanitize test-tsan clean

run: release
	./build/release/pbrain-kestrane

release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# Only the search tests run under the thread sanitizer.
tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS) --target search_tests

test-release: release
	ctest --preset release -j $(JOBS)

test-sanitize: sanitize
	ctest --preset sanitize -j $(JOBS)

test-tsan: tsan
	ctest --preset tsan -j $(JOBS) --no-tests=error -R '^(SyncCout|ProcessorGroups|LargePages|ThreadHandshake|Pool|TT)[A-Za-z]*[.]'

test: test-release test-sanitize test-tsan

clean:
	rm -rf build
