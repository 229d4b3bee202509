/*
 * Has small listeners depend on one provider and log a letter per change, so that the log shows
 * who was told and in what order. Each listener's reaction is replaceable, which lets a test
 * refuse a change or destroy a participant in the middle of an announcement.
 */
#include "common/kscollab.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Writes its letter to the log at each change, then reacts as the test says.
class Listener : public KSCCollaborator {
public:
    Listener(char letter, std::string& log, KSCCollaborator* provider = nullptr)
        : m_letter(letter), m_log(log) {
        DependUpon(provider);
    }

    boolean_t ProviderChanged(KSCCollaborator*, teKSClassID, int, uint32_t, uintptr_t,
                              void*) override {
        m_log += m_letter;
        // The call goes through a local copy because erasing the listener also destroys its react
        // member.
        const auto reaction = react;  // which may destroy this listener
        return reaction();
    }

    boolean_t Offer() { return OfferChange(keClassNone, 1, 0, 0, nullptr); }

    std::function<bool()> react = [] { return true; };

private:
    char m_letter;
    std::string& m_log;
};

TEST(Collaborator, TellsEachDependentOnceInOrderUntilOneRefuses) {
    std::string log;
    Listener provider('p', log);
    Listener a('a', log, &provider), b('b', log, &provider), c('c', log, &provider);
    // Registering twice with the same provider must not produce a second call.
    a.DependUpon(&provider);
    EXPECT_TRUE(provider.Offer());
    EXPECT_EQ(log, "abc");

    log.clear();
    b.react = [] { return false; };
    EXPECT_FALSE(provider.Offer());
    // A broadcast also stops at the refusal, hence "abab", but returns TRUE where the offer
    // returned FALSE.
    EXPECT_TRUE(provider.BroadcastChange(keClassNone, 1, 0, 0, nullptr));
    EXPECT_EQ(log, "abab");
}

TEST(Collaborator, DestroyingEitherSideEndsTheRegistrationAndACopyHasNone) {
    std::string log;
    auto provider = std::make_unique<Listener>('p', log);
    const Listener a('a', log, provider.get());
    { const Listener b('b', log, provider.get()); }
    EXPECT_EQ(Listener(a).GetProviders().Count(), 0u);

    KSCCollaboratorListIterator dependents(&provider->GetDependents());
    ASSERT_TRUE(dependents.Next());
    EXPECT_EQ(dependents.Item(), &a);
    EXPECT_FALSE(dependents.Next());

    provider.reset();
    EXPECT_EQ(a.GetProviders().Count(), 0u);
}

TEST(Collaborator, TellsOnlyThoseStillRegisteredAtTheirTurn) {
    for (const auto& [victim, expected] :
         {std::pair{'a', "abcd"}, {'b', "abcd"}, {'c', "abd"}, {'p', "ab"}}) {
        SCOPED_TRACE(victim);
        std::string log;
        std::map<char, std::unique_ptr<Listener>> all;
        all['p'] = std::make_unique<Listener>('p', log);
        for (const char letter : {'a', 'b', 'c', 'd'})
            all[letter] = std::make_unique<Listener>(letter, log, all['p'].get());
        // b destroys the victim during the announcement. Losing a, already told, or b itself
        // changes nothing; c is skipped before its turn; losing the provider ends the round after
        // b, and Offer must still return TRUE.
        all['b']->react = [&all, letter = victim] { return all.erase(letter) == 1; };

        EXPECT_TRUE(all['p']->Offer());
        EXPECT_EQ(log, expected);
    }
}

}  // namespace
