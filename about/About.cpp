#include "AboutBox.h"
#include "AboutMeInstance.h"

namespace about {

AboutMeRef AboutMeInstance;

void About() {
    if (!AboutMeInstance) CreateAboutMe(AboutMeInstance);
    // Our own reference for the show, so the object outlives it whatever happens to the process-wide one.
    AboutMeRef shown = AboutMeInstance;
    shown->ShowModal();
}

}  // namespace about
