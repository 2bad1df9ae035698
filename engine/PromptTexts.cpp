#include "PromptTexts.h"

#include <algorithm>
#include <span>

#include "ExternalDeclarations.h"
#include "ModuleState.h"

namespace engine {

namespace {

// Whole 32-bit identifiers: the same language with a non-default sort order is another locale.
constexpr LCID French[] = {0x040C, 0x080C, 0x0C0C, 0x140C, 0x100C};
constexpr LCID German[] = {0x0407, 0x0C07, 0x1407, 0x0807};
constexpr LCID Italian[] = {0x0410, 0x0810};
constexpr LCID Spanish[] = {0x040A, 0x2C0A, 0x400A, 0x340A, 0x240A, 0x140A, 0x1C0A, 0x300A, 0x100A, 0x480A,
                            0x080A, 0x4C0A, 0x180A, 0x280A, 0x500A, 0x3C0A, 0x440A, 0x380A, 0x200A};
constexpr LCID Portuguese[] = {0x0816, 0x0416};
constexpr LCID Dutch[] = {0x0413, 0x0813};

struct PromptLanguage {
    std::span<const LCID> locales;
    const wchar_t* line1;
    const wchar_t* line2;
    const wchar_t* title;
};

// Accented letters are written as precomposed code points so that the texts do not depend on how this file
// is encoded or normalised.
const PromptLanguage Languages[] = {
    {French,
     L"Ce document semble prot\u00E9g\u00E9. ",  // the trailing blank is part of the text
     L"Merci de saisir le mot de passe", L"Protection par mot de passe"},
    {German,
     L"Dieses Dokument scheint gesch\u00FCtzt zu sein.", L"Bitte geben Sie das Passwort ein", L"Passwortschutz"},
    {Italian,
     L"Questo documento sembra protetto.", L"Si prega di inserire la password", L"Protezione con password"},
    {Spanish,
     L"Este documento parece estar protegido.", L"Por favor, introduzca la contrase\u00F1a",
     L"Protecci\u00F3n por contrase\u00F1a"},
    {Portuguese,
     L"Este documento parece estar protegido.", L"Por favor, insira a senha", L"Prote\u00E7\u00E3o por senha"},
    {Dutch,
     L"Dit document lijkt beveiligd te zijn.", L"Voer alstublieft het wachtwoord in", L"Wachtwoordbeveiliging"},
};

const PromptLanguage English = {
    {}, L"This document appears to be protected.", L"Please enter the password", L"Password protection"};

}  // namespace

LCID GetUserLcid() { return declared::GetUserDefaultLCID(); }

void SetPromptLanguage(LCID lcid) {
    const PromptLanguage* chosen = &English;
    for (const PromptLanguage& language : Languages) {
        if (std::find(language.locales.begin(), language.locales.end(), lcid) != language.locales.end()) {
            chosen = &language;
            break;
        }
    }
    PromptLine1 = runtime::Bstr(chosen->line1);
    PromptLine2 = runtime::Bstr(chosen->line2);
    PromptTitle = runtime::Bstr(chosen->title);
}

}  // namespace engine
