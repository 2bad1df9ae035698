#include <gtest/gtest.h>

#include <string>

#include "engine/ModuleState.h"
#include "engine/PromptTexts.h"
#include "runtime/LastDllError.h"

namespace {

struct Texts {
    std::wstring line1, line2, title;
};

// Written out with the accented letters as precomposed code points, independently of the engine's source.
const Texts French{L"Ce document semble prot\u00e9g\u00e9. ", L"Merci de saisir le mot de passe",
                   L"Protection par mot de passe"};
const Texts German{L"Dieses Dokument scheint gesch\u00fctzt zu sein.", L"Bitte geben Sie das Passwort ein",
                   L"Passwortschutz"};
const Texts Italian{L"Questo documento sembra protetto.", L"Si prega di inserire la password",
                    L"Protezione con password"};
const Texts Spanish{L"Este documento parece estar protegido.", L"Por favor, introduzca la contrase\u00f1a",
                    L"Protecci\u00f3n por contrase\u00f1a"};
const Texts Portuguese{L"Este documento parece estar protegido.", L"Por favor, insira a senha",
                       L"Prote\u00e7\u00e3o por senha"};
const Texts Dutch{L"Dit document lijkt beveiligd te zijn.", L"Voer alstublieft het wachtwoord in",
                  L"Wachtwoordbeveiliging"};
const Texts English{L"This document appears to be protected.", L"Please enter the password",
                    L"Password protection"};

Texts Current() {
    return {engine::PromptLine1.Str(), engine::PromptLine2.Str(), engine::PromptTitle.Str()};
}

TEST(PromptTexts, EveryListedLocaleSelectsItsLanguageAndAnyOtherEnglish) {
    const struct {
        LCID lcid;
        const Texts* texts;
    } cases[] = {
        {0x040C, &French},     {0x080C, &French},     {0x0C0C, &French},     {0x140C, &French},
        {0x100C, &French},     {0x0407, &German},     {0x0C07, &German},     {0x1407, &German},
        {0x0807, &German},     {0x0410, &Italian},    {0x0810, &Italian},    {0x040A, &Spanish},
        {0x2C0A, &Spanish},    {0x400A, &Spanish},    {0x340A, &Spanish},    {0x240A, &Spanish},
        {0x140A, &Spanish},    {0x1C0A, &Spanish},    {0x300A, &Spanish},    {0x100A, &Spanish},
        {0x480A, &Spanish},    {0x080A, &Spanish},    {0x4C0A, &Spanish},    {0x180A, &Spanish},
        {0x280A, &Spanish},    {0x500A, &Spanish},    {0x3C0A, &Spanish},    {0x440A, &Spanish},
        {0x380A, &Spanish},    {0x200A, &Spanish},    {0x0816, &Portuguese}, {0x0416, &Portuguese},
        {0x0413, &Dutch},      {0x0813, &Dutch},
        // Neighbours of listed locales that are not in the lists.
        {0x0409, &English},    {0x0809, &English},    {0x0C0A, &English},    {0x540A, &English},
        {0x180C, &English},    {0x1007, &English},    {0x0000, &English},    {0xFFFFFFFF, &English},
        // The same language with another sort order is another identifier.
        {0x10407, &English},   {0x1040C, &English},
    };
    // Alternating with English each time shows that every call sets all three texts anew.
    for (const auto& c : cases) {
        engine::SetPromptLanguage(0x0409);
        engine::SetPromptLanguage(c.lcid);
        const Texts got = Current();
        EXPECT_EQ(got.line1, c.texts->line1) << std::hex << c.lcid;
        EXPECT_EQ(got.line2, c.texts->line2) << std::hex << c.lcid;
        EXPECT_EQ(got.title, c.texts->title) << std::hex << c.lcid;
    }
}

TEST(PromptTexts, UserLocaleIsAskedFromTheSystemEachTime) {
    runtime::SetLastDllError(0xDEADBEEF);
    SetLastError(0x77);
    EXPECT_EQ(engine::GetUserLcid(), GetUserDefaultLCID());
    // A declared call: the thread's last error right after it is kept, whatever the call left there.
    EXPECT_NE(runtime::LastDllError(), 0xDEADBEEFu);
}

}  // namespace
