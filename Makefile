# Entry points: make run (the command-line host against the sample device), make test, make bench.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
PACKAGES := cmake g++ make pkg-config libtinyxml-dev libgtest-dev libbenchmark-dev libedit-dev
# sensorctl: JSON (its --json lines and serve), HTTP (serve).
PACKAGES += libcpp-httplib-dev nlohmann-json3-dev
# The ONVIF adapter's token digest: SHA-1 and Base64 from nettle.
PACKAGES += nettle-dev
# The suite also injects I/O errors with libfiu, fuzzes with clang's libFuzzer and checks the
# exported interface against its recorded baseline with libabigail.
TEST_PACKAGES := fiu-utils libfiu-dev clang libclang-rt-14-dev abigail-tools
# The layout check: Debian's clang-format against the committed .clang-format; the function-size
# check: Debian's clang-tidy.
TEST_PACKAGES += clang-format clang-tidy
# The settings page's end-to-end test drives Debian's headless Chromium from Debian's Python.
TEST_PACKAGES += chromium chromium-driver python3-selenium
# The packaging check renders the installed manual page.
TEST_PACKAGES += man-db
# The ONVIF adapter end to end: Debian's SOAP client and onvif-util, and iproute2 for the network
# namespace onvif-util discovers the camera in; the npm client comes with onvif-clients.
TEST_PACKAGES += python3-zeep onvif-tools iproute2
# The ONVIF answers checked against the interface schemas in XSD 1.1 mode.
TEST_PACKAGES += python3-xmlschema
FUZZ_SECONDS ?= 60

.PHONY: all deps deps-test build run install abi-baseline test test-size test-native test-fuzz fuzz test-asan test-tsan test-arm test-install bench serve onvif onvif-clients clean

all: build

deps:
	@sh tools/install-deps.sh $(PACKAGES)

deps-test: deps
	@sh tools/install-deps.sh $(TEST_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Installs the library, its headers, pkg-config and CMake files under $(DESTDIR)$(PREFIX);
# COMPONENTS adds optional parts (sensorctl: the command-line host and its sample device;
# simulator: the simulated ISP).
PREFIX ?= /usr/local
COMPONENTS ?=
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	for c in $(COMPONENTS); do DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --component $$c || exit 1; done

# Builds only what it runs: the library, the simulated ISP and sensorctl, not the test suite.
run: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target sensorctl
	$(BUILD)/sensorctl --time 12:00 demo

# The settings page of the sample device on http://127.0.0.1:8080/ (PORT=N for another port).
serve: build
	$(BUILD)/sensorctl --time 12:00 serve --port $(or $(PORT),8080)

# The ONVIF services of the sample device on http://127.0.0.1:8081/onvif/device_service (PORT=N for
# another port); a password for user admin is made and printed at start.
onvif: build
	$(BUILD)/sensorctl --time 12:00 onvif --port $(or $(PORT),8081)

# Records the exported interface of a fresh build as the ABI baseline the suite checks against.
# Run it only when the interface changes on purpose, and commit the baseline with that change.
abi-baseline: deps-test build
	abidw --no-corpus-path --short-locs --no-comp-dir-path --drop-undefined-syms \
		--out-file tests/abi/libsensorcontroller.abi $(BUILD)/libsensorcontroller.so

test: test-format test-size test-native test-asan test-tsan test-fuzz

# Every C++ file of the tree in the committed .clang-format layout (case tables are fenced with
# "// clang-format off/on" so each case keeps its line); make format rewrites the files to it.
FORMAT_FILES = $(shell find include src platform controls onvif tools tests bench fuzz examples device -name '*.cpp' -o -name '*.h')

test-format: deps-test
	@clang-format --dry-run -Werror $(FORMAT_FILES) && echo "layout: $(words $(FORMAT_FILES)) files as .clang-format has them"

# Every function of src/, common/, controls/, onvif/, platform/, tools/ and bench/ within 60 lines.
test-size: deps-test
	@bash tools/check-function-size.sh

format: deps-test
	clang-format -i $(FORMAT_FILES)

# The npm ONVIF client, pinned, into the build folder (node and npm from Debian when absent).
onvif-clients: deps-test
	@sh tools/install-onvif-clients.sh $(BUILD)

test-native: deps-test build onvif-clients
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps-test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSENSOR_SANITIZE=address,undefined >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

test-tsan: deps-test
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSENSOR_SANITIZE=thread >/dev/null
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS) -L threads

# A short run of every fuzz target under ASan and UBSan, as part of the suite.
test-fuzz: deps-test
	sh fuzz/run.sh 10

# Every fuzz target for FUZZ_SECONDS seconds.
fuzz: deps-test
	sh fuzz/run.sh $(FUZZ_SECONDS)

# Cross-builds for 32-bit ARM and runs the whole suite under qemu (ARCH=aarch64 for 64-bit ARM).
test-arm:
	bash tools/test-arm.sh $(or $(ARCH),armhf)

# Installs into a temporary prefix and builds examples/ against it, natively and for armhf.
test-install: deps-test
	bash tools/test-install.sh

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSENSOR_BUILD_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	build-bench/bench/sensorbench

clean:
	rm -rf build build-asan build-tsan build-size build-bench build-armhf build-aarch64 build-fuzz
