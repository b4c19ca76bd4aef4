# make run    installs what is missing, builds and starts the program
# make test   installs what is missing, builds and runs every test
BUILD ?= build
CMAKE_ARGS ?=

.PHONY: run test build deps clean

run: build
	./$(BUILD)/pulmek

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)
	cmake --build $(BUILD)

deps:
	./scripts/install-deps.sh

clean:
	rm -rf $(BUILD)
