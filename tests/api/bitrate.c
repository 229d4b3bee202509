/* A C program, built as C, that prints the bit rate of each file it is given. */
#include <mpgkit.h>
#include <stdio.h>

int main(int argc, char** argv) {
    int index;
    for (index = 1; index < argc; ++index)
        printf("%lu\n", mpeg2GetBitrate(argv[index]));
    return 0;
}
