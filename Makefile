# make run      installs what is missing, builds and starts the program
# make test     installs what is missing, builds and runs every test
# make package  installs what is missing, builds and makes the Debian package pulmek_*.deb in build/
# make install PREFIX=~/.local   builds a release without tests and installs it stripped below PREFIX
BUILD ?= build
CMAKE_ARGS ?=
PREFIX ?= /usr/local

.PHONY: run test build deps clean package install

# Without a display the window cannot open: use a virtual X server when one is installed.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec ./$(BUILD)/pulmek; \
	elif command -v xvfb-run >/dev/null 2>&1; then \
		echo "No display is set: starting pulmek in a virtual X server (xvfb-run)."; \
		exec xvfb-run -a ./$(BUILD)/pulmek; \
	else \
		echo "No display is set. Start the program in a virtual X server:" >&2; \
		echo "    apt-get install xvfb && xvfb-run -a $(BUILD)/pulmek" >&2; \
		exit 1; \
	fi

# Readers and checkers of the example schemes' pages: tidy (HTML), xmllint (XBEL), cmark, cmark-gfm,
# Python-Markdown and pandoc (Markdown), jq and Python (JSON, CSV), LibreOffice (CSV).
test: build
	./scripts/install-deps.sh tidy libxml2-utils cmark cmark-gfm python3-markdown pandoc jq python3 \
		libreoffice-calc-nogui
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300

package: build
	./scripts/install-deps.sh dpkg-dev file
	cd $(BUILD) && cpack -G DEB

install:
	cmake -S . -B build-install -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULMEK_BUILD_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build-install
	cmake --install build-install --strip

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)
	cmake --build $(BUILD)

deps:
	./scripts/install-deps.sh

clean:
	rm -rf $(BUILD)
