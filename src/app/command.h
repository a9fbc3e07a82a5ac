// The kpl52 command: init, demo, run, log.
#pragma once

namespace kpl52::app {
int main(int argc, char** argv);
}
