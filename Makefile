# Front door: `make` builds build/stukel, `make run` starts it on the example
# roster, `make test` builds the sanitizer build and runs every test.
# `make install [PREFIX=/usr/local] [DESTDIR=...]` installs the program, its
# manual pages, the README and the example roster; `make package` makes the
# Debian package build/stukel_VERSION_ARCH.deb (package-deb) and the Windows
# zip build-windows/stukel-VERSION-win64.zip (package-zip).
# `make tsan` runs the tests of the parallel work under ThreadSanitizer;
# `make heavy` runs the slow tests of the optimised program (kill during a
# save, huge roster files); `make fuzz` runs each fuzz target for
# FUZZ_SECONDS seconds (needs clang and libFuzzer). `make bench [N=10000000]
# [CORES=8]` times the program against common tools on a generated roster of
# N students, on CORES processors (see bench/README.md), `make micro` times its hot functions, and
# `make windows` cross-builds build-windows/stukel.exe and runs the tests
# under Wine. `make widths` writes src/core/width_table.h anew from the Unicode
# Character Database in UCD (Debian's unicode-data package). `make po`
# extracts po/stukel.pot anew from the sources and merges it into the
# translations in po/ (needs gettext).
#
# The Windows build (windows, package-zip) compiles the libraries for .xlsx
# files from their Debian source packages, which tools/windows_sources.sh
# fetches into build-windows/debian-sources the first time.
#
# The targets that build first make sure that the Debian packages they need
# are there (tools/packages.txt lists them): what is missing is installed
# when that needs no question, or named with the command that installs it.
.PHONY: all build run install package package-deb package-zip test tsan heavy fuzz bench micro windows \
        widths po clean

PREFIX ?= /usr/local
N ?= 1000000
UCD ?= /usr/share/unicode
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = roster_reader csv_reader workbook_reader dialogue console_readers
FUZZ_DIR = $(CURDIR)/build/fuzz

all: build

build:
	@tools/packages.sh build
	cmake --preset release >/dev/null
	cmake --build --preset release

# The example roster is copied only once: a roster saved over it as stu.txt
# is what the next run loads.
run: build
	mkdir -p build/run
	[ -e build/run/stu.txt ] || cp examples/stu.txt build/run/stu.txt
	cd build/run && ../stukel

# Configures only when build/ is not configured yet, so that `sudo make
# install` after `make` leaves build/ to its owner.
install:
	[ -f build/build.ninja ] || cmake --preset release >/dev/null
	cmake --build --preset release
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

package: package-deb package-zip

# Needs dpkg-dev (dpkg-shlibdeps) and file.
package-deb: build
	cd build && cpack -G DEB

package-zip:
	@tools/packages.sh windows
	@tools/windows_sources.sh
	cmake --preset windows >/dev/null
	cmake --build --preset windows --target stukel
	cd build-windows && cpack -G ZIP

test:
	@tools/packages.sh test
	cmake --preset test >/dev/null
	cmake --build --preset test
	ctest --preset test

# The tests of the work split over threads (the work pool, loads, sorts,
# the collation's keys, listings, searches, statistics, saves, Ctrl-C) under
# ThreadSanitizer, in build/tsan.
tsan:
	@tools/packages.sh test
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan --target stukel_tests
	ctest --preset tsan

heavy:
	@tools/packages.sh heavy
	cmake --preset heavy >/dev/null
	cmake --build --preset heavy
	ctest --preset heavy

# New inputs go to build/fuzz/corpus, found crashes to build/fuzz/artifacts;
# the committed seeds in fuzz/corpus are only read.
fuzz:
	@tools/packages.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$target $(FUZZ_DIR)/artifacts/$$target && \
	  $(FUZZ_DIR)/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -max_len=4096 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$target/ \
	    $(FUZZ_DIR)/corpus/$$target $(CURDIR)/fuzz/corpus/$$target || exit 1; \
	done

bench:
	CORES=$(CORES) bash bench/run.sh $(N)

micro: build
	build/stukel-micro

# wineboot -i creates the Wine prefix on first use (a few seconds) and starts
# the Wine session before ctest, so no test pays for it.
windows:
	@tools/packages.sh windows
	@tools/windows_sources.sh
	cmake --preset windows >/dev/null
	cmake --build --preset windows
	WINEDEBUG=-all wineboot -i </dev/null >/dev/null 2>&1
	ctest --preset windows

widths:
	python3 tools/gen_widths.py $(UCD) src/core/width_table.h

po:
	@tools/packages.sh po
	tools/catalog.sh update

clean:
	rm -rf build build-windows
