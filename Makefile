# Front door: `make` builds build/stukel, `make run` starts it on the example
# roster, `make test` builds the sanitizer build and runs every test.
.PHONY: all build run test clean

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

clean:
	rm -rf build
