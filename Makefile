# Front door: `make` builds build/stukel, `make run` starts it on the example
# roster, `make test` builds the sanitizer build and runs every test,
# `make bench [N=10000000]` times the program against common tools on a
# generated roster of N students (see bench/README.md), `make windows`
# cross-builds build-windows/stukel.exe and runs the tests under Wine.
.PHONY: all build run test bench micro windows clean

N ?= 1000000

all: build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build
	mkdir -p build/run
	cp examples/stu.txt build/run/stu.txt
	cd build/run && ../stukel

test:
	cmake --preset test >/dev/null
	cmake --build --preset test
	ctest --preset test

bench:
	bash bench/run.sh $(N)

micro: build
	build/stukel-micro

# wineboot -i creates the Wine prefix on first use (a few seconds) and starts
# the Wine session before ctest, so no test pays for it.
windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows
	WINEDEBUG=-all wineboot -i </dev/null >/dev/null 2>&1
	ctest --preset windows

clean:
	rm -rf build build-windows
