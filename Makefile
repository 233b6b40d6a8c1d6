# The two commands a new machine needs:
#   make run    install what building and running need, build, make the sample database and start quarvel
#   make test   install that and what the tests need, build, and run every test through CTest
# And to install:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   the programs, help, launcher, icons, man page
#   make deb                                          a Debian package (CPack) in build/
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX  ?= /usr/local

.PHONY: all deps test-deps build run test bench sample install deb clean

all: build

# Install the Debian packages that are not installed yet: deps those of .ci/packages-build.txt,
# test-deps those and the ones of .ci/packages-test.txt.
deps:
	@bash .ci/install-deps build

test-deps:
	@bash .ci/install-deps build test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

sample: build
	@if [ -x $(BUILD)/bin/mkjet ] && [ -f tests/support/sample.txt ]; then \
	  $(BUILD)/bin/mkjet tests/support/sample.txt $(BUILD)/sample.mdb && echo "Sample database: $(BUILD)/sample.mdb"; fi

run: deps build sample
	$(BUILD)/bin/quarvel

test: test-deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# DESTDIR, when set, is put in front of every installed path (for packaging).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
