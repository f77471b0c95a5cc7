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

tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)

test-release: release
	ctest --preset release -j $(JOBS)

test-sanitize: sanitize
	ctest --preset sanitize -j $(JOBS)

test-tsan: tsan
	ctest --preset tsan -j $(JOBS) -R 'Pool|Thread|TT|SyncCout'

test: test-release test-sanitize

clean:
	rm -rf build
