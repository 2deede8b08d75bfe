#pragma once
// The sample books that "make demo" converts: a small user's guide to
// tolvane itself and a second book it links to, written with the book
// builder, so that the demo always shows what the converter can do (and
// tests can check that it reads well).

#include "book_builder.h"

namespace tolvane::testing {

// The user's guide, written as "tolvane.inf".
BookBuilder sampleUserGuide();
// The book the guide links to, written as "tolvane-more.inf".
BookBuilder sampleSecondBook();

// Book n of a folder of count small books, for benchmarks and large
// libraries: a few panels, each with a link into the next book by resource
// number and a small picture; panel 0 names its book's number, and an
// edition above 0 changes its words, as an edited book would.
Bytes smallLibraryBook(int n, int count, int edition = 0);

}  // namespace tolvane::testing
