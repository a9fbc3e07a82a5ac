// The kpl52 command: init, demo, run, log, and the cheque register: register, void,
// positive-pay.
#pragma once

namespace kpl52::app {
int main(int argc, char** argv);
}
