/*
 * Starts the launcher as a headless build without a driver factory.
 */
#include "apps/launcher.h"

int main(int argc, char** argv) { return app::run(argc, argv, true, nullptr); }
