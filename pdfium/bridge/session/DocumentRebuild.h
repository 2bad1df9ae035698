// Makes documents again from their recipes: after a trap took their instance, and after an import that failed
// part-way left pages behind in its destination.
#pragma once

struct FpdfDocumentRecord;

namespace pdfium_bridge {

// After a trap: drops the instance, builds a new one and makes every document of the trapped one again in it,
// except culprit (the document the trapping call read, or null), whose handle stays dead like that of any
// document that cannot be made again. Nothing of the trapped instance's memory is read.
void RecoverFromTrap(const FpdfDocumentRecord* culprit);

// Closes the record's document and makes it again from its recipe in the live instance. False when it could
// not be made: the record is then dead (and, when that was a trap, the other documents were recovered).
bool RemakeDocument(FpdfDocumentRecord& record);

}  // namespace pdfium_bridge
