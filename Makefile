# Front door: `make` builds build/stukel, `make run` starts it on the example
# roster, `make test` builds the sanitizer build and runs every test,
# `make bench [N=10000000]` times the program against common tools on a
# generated roster of N students (see bench/README.md).
.PHONY: all build run test bench micro clean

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

clean:
	rm -rf build
