// The kpl52 command: init, demo, run, log, the cheque register (register, void,
// positive-pay) and the administration commands.
#pragma once

namespace kpl52::app {
int main(int argc, char** argv);
}
