#include "common/kseval.h"

#include <algorithm>
#include <array>

#include "common/kserror.h"
#include "common/ksnumber.h"
#include "common/ksstrans.h"

namespace {

enum teMessage : int32_t {
    keMessageNone = 0,
    keMessageTooDeep = 0x3300,
    keMessageOperatorMissing = 0x3301,
    keMessageUnknownOperator = 0x3302,
    keMessageValueMissing = 0x3303,
    keMessageIncomplete = 0x3305,
};

// The codes that are not an operator's own character.
constexpr char gknEnd = '\0';
constexpr char gknValue = '\1';
constexpr char gknLessOrEqual = 'a';
constexpr char gknGreaterOrEqual = 'b';
constexpr char gknNotEqual = 'c';
constexpr char gknEqual = 'd';
constexpr char gknShiftLeft = 'e';
constexpr char gknShiftRight = 'f';
constexpr char gknLogicalAnd = 'g';
constexpr char gknLogicalOr = 'h';

constexpr struct {
    char first, second, code;
} gkaPairs[] = {
    {'<', '=', gknLessOrEqual},    {'=', '<', gknLessOrEqual}, {'>', '=', gknGreaterOrEqual},
    {'=', '>', gknGreaterOrEqual}, {'!', '=', gknNotEqual},    {'<', '>', gknNotEqual},
    {'=', '=', gknEqual},          {'<', '<', gknShiftLeft},   {'>', '>', gknShiftRight},
    {'&', '&', gknLogicalAnd},     {'|', '|', gknLogicalOr},
};

// From this priority on, an operator stands before its operand.
constexpr uint32_t gknPriorityPrefix = 128;

constexpr struct {
    char codes[5];
    uint32_t priority;
} gkaPriorities[] = {
    {")", 0},
    {{gknLogicalAnd, gknLogicalOr}, 1},
    {{gknNotEqual, gknEqual}, 2},
    {{'<', '>', gknLessOrEqual, gknGreaterOrEqual}, 3},
    {"+-", 4},
    {"&|`", 5},
    {"*/%", 6},
    {"^", 7},
    {{gknShiftLeft, gknShiftRight}, 8},
    {"!~", gknPriorityPrefix},
    {"(", gknPriorityPrefix + 1},
};

constexpr bool IsSign(char code) {
    return code == '+' || code == '-';
}

// In 64 bits, where the most negative word divided by -1 does not trap.
constexpr int64_t Signed(uint32_t word) {
    return static_cast<int32_t>(word);
}

uint32_t ApplyBinary(char code, uint32_t a, uint32_t b) {
    // clang-format off
    switch (code) {
    case '+':               return a + b;
    case '-':               return a - b;
    case '*':               return a * b;
    case '/':               return b ? static_cast<uint32_t>(Signed(a) / Signed(b)) : UINT32_MAX;
    case '%':               return b ? static_cast<uint32_t>(Signed(a) % Signed(b)) : 0;
    case '^':               return kclValues32Power(a, static_cast<int>(b));
    case '&':               return a & b;
    case '|':               return a | b;
    case '`':               return a ^ b;
    case gknShiftLeft:      return a << b % 32;
    case gknShiftRight:     return a >> b % 32;
    case '<':               return a < b;
    case '>':               return a > b;
    case gknLessOrEqual:    return a <= b;
    case gknGreaterOrEqual: return a >= b;
    case gknEqual:          return a == b;
    case gknNotEqual:       return a != b;
    case gknLogicalAnd:     return a && b;
    default:                return a || b;
    }
    // clang-format on
}

uint32_t ApplyUnary(char code, uint32_t value) {
    if (code == '!')
        return value == 0;
    if (code == '~')
        return ~value;
    return code == '-' ? 0 - value : value;
}

// The operands and operators that wait for what follows them.
class ExpressionStack {
public:
    bool IsEmpty() const { return m_uDepth == 0; }
    bool IsFull() const { return m_uDepth == m_entries.size(); }
    bool IsComplete() const { return m_uDepth == 1 && IsValue(0); }
    uint32_t Result() const { return m_entries[0].value; }

    teMessage TakeValue(uint32_t value) {
        if (IsValue(0))
            return keMessageOperatorMissing;
        Push({gknValue, 0, value});
        return keMessageNone;
    }

    teMessage TakeOperator(char code) {
        const uint32_t priority = KSCCalculator::PriorityGet(code);
        if (priority == KSCCalculator::gknNoPriority)
            return keMessageUnknownOperator;

        if (priority >= gknPriorityPrefix) {
            if (IsValue(0))
                return keMessageOperatorMissing;
            Push({code, priority});
        } else if (IsEmpty() || IsValue(0)) {
            Reduce(priority);
            if (code == ')')
                CloseParenthesis();
            else if (code != gknEnd)
                Push({code, priority});
        } else if (IsSign(code)) {
            PushSign(code, priority);
        } else {
            return keMessageValueMissing;
        }
        return keMessageNone;
    }

private:
    static constexpr uint32_t gknMaxDepth = 24;

    struct trEntry {
        char code = gknEnd;
        uint32_t priority = 0;
        uint32_t value = 0;
    };

    // `down` counts from the top.
    const trEntry& At(uint32_t down) const { return m_entries[m_uDepth - 1 - down]; }
    bool IsValue(uint32_t down) const { return down < m_uDepth && At(down).code == gknValue; }
    void Push(const trEntry& entry) { m_entries[m_uDepth++] = entry; }

    void ReplaceTop(uint32_t count, uint32_t value) {
        m_uDepth -= count;
        Push({gknValue, 0, value});
    }

    // A sign binds as tightly as the operator before it, or 8 / -2 * 2 would divide by -4.
    void PushSign(char sign, uint32_t priority) {
        const trEntry before = At(0);
        if (IsSign(before.code)) {
            sign = sign == before.code ? '+' : '-';
            --m_uDepth;
        }
        Push({sign, before.code == '(' ? priority : std::max(priority, before.priority)});
    }

    // Applies the waiting operators that bind at least as tightly, back to the last "(".
    void Reduce(uint32_t priority) {
        while (m_uDepth >= 2 && At(1).priority >= priority && At(1).code != '(') {
            const char code = At(1).code;
            if (IsValue(2))
                ReplaceTop(3, ApplyBinary(code, At(2).value, At(0).value));
            else if (IsSign(code) || code == '!' || code == '~')
                ReplaceTop(2, ApplyUnary(code, At(0).value));
            else
                return;
        }
    }

    void CloseParenthesis() {
        if (m_uDepth >= 2 && At(1).code == '(')
            ReplaceTop(2, At(0).value);
    }

    std::array<trEntry, gknMaxDepth> m_entries;
    uint32_t m_uDepth = 0;
};

// The message quotes the expression up to `at`.
boolean_t Fail(teMessage message, const char* expression, const char* at) {
    constexpr uint32_t mostQuoted = 40;
    const char* start = at - std::min<ptrdiff_t>(at - expression, mostQuoted);
    char quoted[mostQuoted + 1];
    kclStrLimitCopy(quoted, start, static_cast<uint32_t>(at - start) + 1);
    char text[sizeof quoted + 2 * sizeof "..."];
    kclStr3LimitCopy(text, start > expression ? "..." : "", quoted, *at ? "..." : "", sizeof text);
    return kclFailPrintf(message == keMessageTooDeep ? keErrorFull : keErrorInvalid, int{message},
                         text);
}

}  // namespace

char KSCCalculator::OperatorTranslate(char c, char next) {
    for (const auto& pair : gkaPairs) {
        if (pair.first == c && pair.second == next)
            return pair.code;
    }
    return c;
}

uint32_t KSCCalculator::PriorityGet(char code) {
    for (const auto& level : gkaPriorities) {
        if (kclCharInStr(level.codes, code))
            return level.priority;
    }
    return code == gknEnd ? 0 : gknNoPriority;
}

boolean_t KSCCalculator::Execute(const char* expression) {
    ExpressionStack stack;
    const char* at = expression ? expression : "";
    for (char code = gknValue; code != gknEnd;) {
        while (*at == ' ')
            ++at;
        if (stack.IsFull())
            return Fail(keMessageTooDeep, expression, at);

        const char* next = at;
        teMessage problem = keMessageNone;
        if (kclCharIsDigit(*at)) {
            problem = stack.TakeValue(kclStrToValue32Next(at, 10, &next));
        } else {
            code = *at ? OperatorTranslate(*next++, at[1]) : gknEnd;
            if (code >= gknLessOrEqual && code <= gknLogicalOr && *next)
                ++next;
            problem = stack.TakeOperator(code);
        }
        if (problem != keMessageNone)
            return Fail(problem, expression, at);
        at = next;
    }

    if (stack.IsEmpty())
        return TRUE;
    if (!stack.IsComplete())
        return Fail(keMessageIncomplete, expression, at);
    m_uResult = stack.Result();
    return TRUE;
}
