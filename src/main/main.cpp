/*
 * Process entry point: the service's result becomes the process exit status.
 */
#include "main/startup.hpp"

int main() { return stowbox::run_service(); }
