// ddz-server: the platform server of the ddz client. See ServerMain.h and --help.
#include "server/app/ServerMain.h"

int main(int argc, char** argv) { return srvapp::ServerMain(argc, argv); }
