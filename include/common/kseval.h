// A calculator for integer expressions that users type.
#pragma once

#include "common/kstypes.h"

// It works on 32-bit words. Numbers take the prefixes of `kclStrToValue32`, and only spaces may
// stand between tokens. The operators, from the loosest to the tightest, all group from the left:
//
//     &&  ||
//     ==  !=  <>
//     <  >  <=  =<  >=  =>     unsigned
//     +  -                     as signs, no looser than the operator before them
//     &  |  `                  and, or, exclusive or
//     *  /  %                  signed; x / 0 is 0xFFFFFFFF and x % 0 is 0
//     ^                        power
//     <<  >>                   by the count modulo 32
//     !  ~
//
// A ")" that closes nothing is passed over.
class KSCCalculator {
public:
    static constexpr uint32_t gknNoPriority = 0xFFFFFFFF;

    // The one-character code of the operator that starts with `c`: a letter from "a" to "h" for
    // one of two characters, else `c` itself.
    static char OperatorTranslate(char c, char next);

    // A higher priority binds tighter. `gknNoPriority` for what is not an operator's code.
    static uint32_t PriorityGet(char code);

    // An empty expression and a failure keep the result. A malformed expression is
    // `keErrorInvalid`, and one that leaves 24 operands and operators waiting is `keErrorFull`.
    boolean_t Execute(const char* expression);

    // 0 at first.
    uint32_t GetResult() const { return m_uResult; }

private:
    uint32_t m_uResult = 0;
};
