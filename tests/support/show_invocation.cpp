// Writes its own invocation name (argv[0]) to standard output, as an ordinary main() receives
// it: on Windows in the ANSI code page. Tests compare d88cut's usage line against it.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc > 0) {
        std::fputs(argv[0], stdout);
    }
    return 0;
}
