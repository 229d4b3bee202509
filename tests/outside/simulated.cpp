// Records a second of audio from a simulated board, with the installed data files.
#include <mpgkit.h>
#include <sim/kssimclock.h>
#include <sim/kssimenc.h>

int main() {
    KSTKCEnvironment::SetPathData(DATA_DIR);
    KSCSimClock clock;
    KSCSimEncoderBoard board(2);
    KSTKCMPEG2Encoder encoder;
    return encoder.Create("second.mpa", 8, 65536) && encoder.SetStopFrame(30) && encoder.Run() ? 0
                                                                                               : 1;
}
