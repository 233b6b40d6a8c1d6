# The two commands a new machine needs:
#   make run    install what building and running need, build the programs, make the sample
#               database and start quarvel
#   make test   install that and what the tests need, build everything, and run every test
# And to install:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   the programs, help, launcher, icons, man page
#   make deb [DEB_BUILD=folder]                       a Debian package (CPack) from a packager's build
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX  ?= /usr/local
# The package's own build: the programs only, no tests (an existing folder is used as it is).
DEB_BUILD ?= build-deb
DEB_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
# What make run builds: the programs, and mkjet for the sample database.
RUN_TARGETS = quarvel infoscroll jetcat mkjet

.PHONY: all deps test-deps build programs run test bench sample install deb clean

all: build

# Install the Debian packages that are not installed yet: deps those of .ci/packages-build.txt,
# test-deps those and the ones of .ci/packages-test.txt.
deps:
	@bash .ci/install-deps build

test-deps:
	@bash .ci/install-deps build test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Everything: the programs, the tests, the test tools and the benchmarks.
build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

sample: programs
	$(BUILD)/bin/mkjet tests/support/sample.txt $(BUILD)/sample.mdb
	@echo "Sample database: $(BUILD)/sample.mdb"

run: deps
	@$(MAKE) --no-print-directory sample
	$(BUILD)/bin/quarvel

test: test-deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# DESTDIR, when set, is put in front of every installed path (for packaging).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb:
	@[ -f $(DEB_BUILD)/CMakeCache.txt ] || cmake -S . -B $(DEB_BUILD) $(DEB_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(DEB_BUILD)
