// Console answers from the page: the envelope, every payload class and the QR image decoder
// must survive any text without crashing, leaking or raising anything but a refusal.
#include "../../model/ResponseExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ResponseExercise::exerciseFuzzInput(data, size);
    return 0;
}
