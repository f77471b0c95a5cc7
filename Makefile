# Thin wrapper over the CMake presets; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run release sanitize tsan windows test test-release test-sanitize test-tsan test-windows clean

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
	ctest --preset tsan -j $(JOBS) --no-tests=error -R '^((SyncCout|ProcessorGroups|LargePages|ThreadHandshake|Pool|TT)[A-Za-z]*[.]|Threads/MiddleGame[.])'

test: test-release test-sanitize test-tsan

# The Windows engine, cross-built with MinGW-w64. The line-pattern tables are
# computed during the build by a generator built for this machine, taken
# from the release configuration.
windows:
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target kestrane-patterns
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# Under Wine, with its own quiet prefix under build/: the Windows platform
# tests, then the protocol and self-play tests of the release configuration
# driving the .exe instead of the Linux engine.
WINE_ENV = WINEDEBUG=-all WINEPREFIX=$(CURDIR)/build/wine
WINDOWS_ENGINE = $(CURDIR)/build/windows/pbrain-kestrane.exe

test-windows: windows
	cmake --build --preset release -j $(JOBS) --target protocol_tests
	@echo "preparing the Wine prefix (the first time takes a few seconds)"
	@$(WINE_ENV) wine cmd /c exit >/dev/null 2>&1 || { echo "wine cannot run Windows programs"; exit 1; }
	ctest --preset windows -j $(JOBS) --no-tests=error
	$(WINE_ENV) KESTRANE_ENGINE_COMMAND="wine $(WINDOWS_ENGINE)" \
	  ctest --preset release -j $(JOBS) --no-tests=error -L '^protocol$$'
	$(WINE_ENV) wineserver -w

clean:
	rm -rf build
