/*
 * Finds the language of a book's pages and supplies the words the site puts around the book's
 * text. pageLanguage yields a tag; siteWordsFor turns a tag into a view on one row of a constant
 * table; siteWordsScript writes that row out as JavaScript, and untitledPageName fills in one of
 * its patterns. The SiteWord enum, the rows and the script names are tied together by position
 * alone, so a word must be added, moved or removed in all of them at once.
 */
#include "site/site_words.h"

#include "book/book_language.h"
#include "site/reading_site.h"
#include "text/code_page.h"

namespace tolvane {

namespace {

// The enumerator "count" stands last and no other has a value of its own, so it equals the number
// of words, 27 here. An enumerator put behind it would get no place in the tables.
constexpr int wordCount = static_cast<int>(SiteWord::count);

// One row of the table. Its pointers lead to string literals, which live as long as the program,
// so a SiteWords may be copied and kept freely.
struct Language {
    const char* tag;
    // Too many words in a row do not compile, but too few do: the places at the end become null,
    // which operator[] must not turn into a string_view. Literals without a comma between them
    // join into one word, as the long Russian ones do, so a lost comma merges two words and moves
    // all later ones up by one.
    const char* words[wordCount];
};

// In the order of SiteWord. Script names stay JavaScript in every language.
constexpr Language languages[] = {
    {"en",
     {"Contents",
      "Index",
      "Whole book",
      "Back",
      "Up",
      "Next",
      "Search",
      "Search this book",
      "Skip to text",
      "{book}, page {n}",
      "Page",
      "Page end",
      "The search needs JavaScript.",
      "Filter the index",
      "Letters",
      "Library",
      "Type words to find the pages that hold all of them.",
      "No page holds \u201c{q}\u201d.",
      "1 page holds \u201c{q}\u201d.",
      "{n} pages hold \u201c{q}\u201d.",
      "Show more results",
      "Copy",
      "Copied",
      "No entry matches.",
      "Searching\u2026",
      "Link to this section",
      "E-book"}},
    {"de",
     {"Inhalt",
      "Index",
      "Ganzes Buch",
      "Zur\u00fcck",
      "Nach oben",
      "Weiter",
      "Suche",
      "Dieses Buch durchsuchen",
      "Zum Text springen",
      "{book}, Seite {n}",
      "Seite",
      "Seitenende",
      "Die Suche braucht JavaScript.",
      "Index filtern",
      "Buchstaben",
      "Bibliothek",
      "Geben Sie W\u00f6rter ein, um die Seiten zu finden, die alle enthalten.",
      "Keine Seite enth\u00e4lt \u201e{q}\u201c.",
      "1 Seite enth\u00e4lt \u201e{q}\u201c.",
      "{n} Seiten enthalten \u201e{q}\u201c.",
      "Weitere Treffer",
      "Kopieren",
      "Kopiert",
      "Kein Eintrag passt.",
      "Suche l\u00e4uft\u2026",
      "Link zu diesem Abschnitt",
      "E-Book"}},
    {"fr",
     {"Sommaire",
      "Index",
      "Livre entier",
      "Pr\u00e9c\u00e9dent",
      "Haut",
      "Suivant",
      "Recherche",
      "Rechercher dans ce livre",
      "Aller au texte",
      "{book}, page {n}",
      "Page",
      "Fin de page",
      "La recherche n\u00e9cessite JavaScript.",
      "Filtrer l\u2019index",
      "Lettres",
      "Biblioth\u00e8que",
      "Tapez des mots pour trouver les pages qui les contiennent tous.",
      "Aucune page ne contient \u00ab\u00a0{q}\u00a0\u00bb.",
      "1 page contient \u00ab\u00a0{q}\u00a0\u00bb.",
      "{n} pages contiennent \u00ab\u00a0{q}\u00a0\u00bb.",
      "Plus de r\u00e9sultats",
      "Copier",
      "Copi\u00e9",
      "Aucune entr\u00e9e ne correspond.",
      "Recherche\u2026",
      "Lien vers cette section",
      "Livre num\u00e9rique"}},
    {"es",
     {"Contenido",
      "\u00cdndice",
      "Libro completo",
      "Anterior",
      "Arriba",
      "Siguiente",
      "Buscar",
      "Buscar en este libro",
      "Ir al texto",
      "{book}, p\u00e1gina {n}",
      "P\u00e1gina",
      "Final de p\u00e1gina",
      "La b\u00fasqueda necesita JavaScript.",
      "Filtrar el \u00edndice",
      "Letras",
      "Biblioteca",
      "Escriba palabras para encontrar las p\u00e1ginas que las contienen todas.",
      "Ninguna p\u00e1gina contiene \u00ab{q}\u00bb.",
      "1 p\u00e1gina contiene \u00ab{q}\u00bb.",
      "{n} p\u00e1ginas contienen \u00ab{q}\u00bb.",
      "M\u00e1s resultados",
      "Copiar",
      "Copiado",
      "Ninguna entrada coincide.",
      "Buscando\u2026",
      "Enlace a esta secci\u00f3n",
      "Libro electr\u00f3nico"}},
    {"it",
     {"Sommario",
      "Indice",
      "Libro intero",
      "Indietro",
      "Su",
      "Avanti",
      "Cerca",
      "Cerca in questo libro",
      "Vai al testo",
      "{book}, pagina {n}",
      "Pagina",
      "Fine pagina",
      "La ricerca richiede JavaScript.",
      "Filtra l\u2019indice",
      "Lettere",
      "Biblioteca",
      "Digitare parole per trovare le pagine che le contengono tutte.",
      "Nessuna pagina contiene \u00ab{q}\u00bb.",
      "1 pagina contiene \u00ab{q}\u00bb.",
      "{n} pagine contengono \u00ab{q}\u00bb.",
      "Altri risultati",
      "Copia",
      "Copiato",
      "Nessuna voce corrisponde.",
      "Ricerca\u2026",
      "Link a questa sezione",
      "E-book"}},
    {"nl",
     {"Inhoud",
      "Index",
      "Hele boek",
      "Vorige",
      "Omhoog",
      "Volgende",
      "Zoeken",
      "Dit boek doorzoeken",
      "Naar de tekst",
      "{book}, pagina {n}",
      "Pagina",
      "Einde pagina",
      "Zoeken vereist JavaScript.",
      "Index filteren",
      "Letters",
      "Bibliotheek",
      "Typ woorden om de pagina\u2019s te vinden die ze allemaal bevatten.",
      "Geen pagina bevat \u2018{q}\u2019.",
      "1 pagina bevat \u2018{q}\u2019.",
      "{n} pagina\u2019s bevatten \u2018{q}\u2019.",
      "Meer resultaten",
      "Kopi\u00ebren",
      "Gekopieerd",
      "Geen item komt overeen.",
      "Zoeken\u2026",
      "Link naar deze sectie",
      "E-book"}},
    {"sv",
     {"Inneh\u00e5ll",
      "Register",
      "Hela boken",
      "F\u00f6reg\u00e5ende",
      "Upp",
      "N\u00e4sta",
      "S\u00f6k",
      "S\u00f6k i boken",
      "Till texten",
      "{book}, sida {n}",
      "Sida",
      "Sidans slut",
      "S\u00f6kningen kr\u00e4ver JavaScript.",
      "Filtrera registret",
      "Bokst\u00e4ver",
      "Bibliotek",
      "Skriv ord f\u00f6r att hitta sidorna som inneh\u00e5ller alla.",
      "Ingen sida inneh\u00e5ller \u201d{q}\u201d.",
      "1 sida inneh\u00e5ller \u201d{q}\u201d.",
      "{n} sidor inneh\u00e5ller \u201d{q}\u201d.",
      "Fler tr\u00e4ffar",
      "Kopiera",
      "Kopierat",
      "Ingen post matchar.",
      "S\u00f6ker\u2026",
      "L\u00e4nk till avsnittet",
      "E-bok"}},
    {"fi",
     {"Sis\u00e4llys",
      "Hakemisto",
      "Koko kirja",
      "Edellinen",
      "Yl\u00f6s",
      "Seuraava",
      "Haku",
      "Hae t\u00e4st\u00e4 kirjasta",
      "Siirry tekstiin",
      "{book}, sivu {n}",
      "Sivu",
      "Sivun loppu",
      "Haku vaatii JavaScriptin.",
      "Suodata hakemistoa",
      "Kirjaimet",
      "Kirjasto",
      "Kirjoita sanoja l\u00f6yt\u00e4\u00e4ksesi sivut, joilla ne kaikki ovat.",
      "Mik\u00e4\u00e4n sivu ei sis\u00e4ll\u00e4 hakua \u201d{q}\u201d.",
      "1 sivu sis\u00e4lt\u00e4\u00e4 haun \u201d{q}\u201d.",
      "{n} sivua sis\u00e4lt\u00e4\u00e4 haun \u201d{q}\u201d.",
      "Lis\u00e4\u00e4 tuloksia",
      "Kopioi",
      "Kopioitu",
      "Mik\u00e4\u00e4n kohta ei vastaa.",
      "Haetaan\u2026",
      "Linkki t\u00e4h\u00e4n osioon",
      "E-kirja"}},
    {"hu",
     {"Tartalom",
      "T\u00e1rgymutat\u00f3",
      "Teljes k\u00f6nyv",
      "El\u0151z\u0151",
      "Fel",
      "K\u00f6vetkez\u0151",
      "Keres\u00e9s",
      "Keres\u00e9s a k\u00f6nyvben",
      "Ugr\u00e1s a sz\u00f6vegre",
      "{book}, {n}. oldal",
      "Oldal",
      "Oldal v\u00e9ge",
      "A keres\u00e9shez JavaScript kell.",
      "T\u00e1rgymutat\u00f3 sz\u0171r\u00e9se",
      "Bet\u0171k",
      "K\u00f6nyvt\u00e1r",
      "\u00cdrjon be szavakat az \u00f6sszeset tartalmaz\u00f3 oldalak keres\u00e9s\u00e9hez.",
      "Egyik oldal sem tartalmazza: \u201e{q}\u201d.",
      "1 oldal tartalmazza: \u201e{q}\u201d.",
      "{n} oldal tartalmazza: \u201e{q}\u201d.",
      "Tov\u00e1bbi tal\u00e1latok",
      "M\u00e1sol\u00e1s",
      "M\u00e1solva",
      "Nincs egyez\u0151 bejegyz\u00e9s.",
      "Keres\u00e9s\u2026",
      "Hivatkoz\u00e1s erre a r\u00e9szre",
      "E-k\u00f6nyv"}},
    {"ru",
     {"\u0421\u043e\u0434\u0435\u0440\u0436\u0430\u043d\u0438\u0435",
      "\u0423\u043a\u0430\u0437\u0430\u0442\u0435\u043b\u044c",
      "\u0412\u0441\u044f \u043a\u043d\u0438\u0433\u0430",
      "\u041d\u0430\u0437\u0430\u0434",
      "\u0412\u0432\u0435\u0440\u0445",
      "\u0414\u0430\u043b\u0435\u0435",
      "\u041f\u043e\u0438\u0441\u043a",
      "\u041f\u043e\u0438\u0441\u043a \u043f\u043e \u043a\u043d\u0438\u0433\u0435",
      "\u041a \u0442\u0435\u043a\u0441\u0442\u0443",
      "{book}, \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430 {n}",
      "\u0421\u0442\u0440\u0430\u043d\u0438\u0446\u0430",
      "\u041a\u043e\u043d\u0435\u0446 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b",
      "\u0414\u043b\u044f \u043f\u043e\u0438\u0441\u043a\u0430 \u043d\u0443\u0436\u0435\u043d JavaScript.",
      "\u0424\u0438\u043b\u044c\u0442\u0440 \u0443\u043a\u0430\u0437\u0430\u0442\u0435\u043b\u044f",
      "\u0411\u0443\u043a\u0432\u044b",
      "\u0411\u0438\u0431\u043b\u0438\u043e\u0442\u0435\u043a\u0430",
      "\u0412\u0432\u0435\u0434\u0438\u0442\u0435 \u0441\u043b\u043e\u0432\u0430, \u0447\u0442\u043e\u0431\u044b "
      "\u043d\u0430\u0439\u0442\u0438 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b \u0441\u043e "
      "\u0432\u0441\u0435\u043c\u0438 "
      "\u043d\u0438\u043c\u0438.",
      "\u041d\u0438 \u043e\u0434\u043d\u0430 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430 \u043d\u0435 "
      "\u0441\u043e\u0434\u0435\u0440\u0436\u0438\u0442 \u00ab{q}\u00bb.",
      "\u041d\u0430\u0439\u0434\u0435\u043d\u043e \u0441\u0442\u0440\u0430\u043d\u0438\u0446 \u0441 \u00ab{q}\u00bb: 1",
      "\u041d\u0430\u0439\u0434\u0435\u043d\u043e \u0441\u0442\u0440\u0430\u043d\u0438\u0446 \u0441 \u00ab{q}\u00bb: "
      "{n}",
      "\u0415\u0449\u0451 \u0440\u0435\u0437\u0443\u043b\u044c\u0442\u0430\u0442\u044b",
      "\u041a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c",
      "\u0421\u043a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u043d\u043e",
      "\u041d\u0435\u0442 \u043f\u043e\u0434\u0445\u043e\u0434\u044f\u0449\u0438\u0445 "
      "\u0437\u0430\u043f\u0438\u0441\u0435\u0439.",
      "\u041f\u043e\u0438\u0441\u043a\u2026",
      "\u0421\u0441\u044b\u043b\u043a\u0430 \u043d\u0430 \u0440\u0430\u0437\u0434\u0435\u043b",
      "\u042d\u043b\u0435\u043a\u0442\u0440\u043e\u043d\u043d\u0430\u044f \u043a\u043d\u0438\u0433\u0430"}},
    {"zh-TW",
     {"\u76ee\u9304",
      "\u7d22\u5f15",
      "\u5168\u66f8",
      "\u4e0a\u4e00\u9801",
      "\u4e0a\u5c64",
      "\u4e0b\u4e00\u9801",
      "\u641c\u5c0b",
      "\u641c\u5c0b\u672c\u66f8",
      "\u8df3\u81f3\u5167\u6587",
      "{book}\uff0c\u7b2c {n} \u9801",
      "\u9801\u9762",
      "\u9801\u5c3e",
      "\u641c\u5c0b\u9700\u8981 JavaScript\u3002",
      "\u7be9\u9078\u7d22\u5f15",
      "\u5b57\u6bcd",
      "\u66f8\u5eab",
      "\u8f38\u5165\u5b57\u8a5e\uff0c\u627e\u51fa\u5305\u542b\u5168\u90e8\u5b57\u8a5e\u7684\u9801\u9762\u3002",
      "\u6c92\u6709\u9801\u9762\u5305\u542b\u300c{q}\u300d\u3002",
      "1 \u500b\u9801\u9762\u5305\u542b\u300c{q}\u300d\u3002",
      "{n} \u500b\u9801\u9762\u5305\u542b\u300c{q}\u300d\u3002",
      "\u66f4\u591a\u7d50\u679c",
      "\u8907\u88fd",
      "\u5df2\u8907\u88fd",
      "\u6c92\u6709\u76f8\u7b26\u7684\u9805\u76ee\u3002",
      "\u641c\u5c0b\u4e2d\u2026",
      "\u672c\u7bc0\u9023\u7d50",
      "\u96fb\u5b50\u66f8"}},
    {"zh-CN",
     {"\u76ee\u5f55",
      "\u7d22\u5f15",
      "\u5168\u4e66",
      "\u4e0a\u4e00\u9875",
      "\u4e0a\u5c42",
      "\u4e0b\u4e00\u9875",
      "\u641c\u7d22",
      "\u641c\u7d22\u672c\u4e66",
      "\u8df3\u81f3\u6b63\u6587",
      "{book}\uff0c\u7b2c {n} \u9875",
      "\u9875\u9762",
      "\u9875\u5c3e",
      "\u641c\u7d22\u9700\u8981 JavaScript\u3002",
      "\u7b5b\u9009\u7d22\u5f15",
      "\u5b57\u6bcd",
      "\u4e66\u5e93",
      "\u8f93\u5165\u5b57\u8bcd\uff0c\u627e\u51fa\u5305\u542b\u5168\u90e8\u5b57\u8bcd\u7684\u9875\u9762\u3002",
      "\u6ca1\u6709\u9875\u9762\u5305\u542b\u201c{q}\u201d\u3002",
      "1 \u4e2a\u9875\u9762\u5305\u542b\u201c{q}\u201d\u3002",
      "{n} \u4e2a\u9875\u9762\u5305\u542b\u201c{q}\u201d\u3002",
      "\u66f4\u591a\u7ed3\u679c",
      "\u590d\u5236",
      "\u5df2\u590d\u5236",
      "\u6ca1\u6709\u5339\u914d\u7684\u6761\u76ee\u3002",
      "\u641c\u7d22\u4e2d\u2026",
      "\u672c\u8282\u94fe\u63a5",
      "\u7535\u5b50\u4e66"}},
};

// The names the site script knows the words by, in the order of SiteWord.
constexpr const char* scriptNames[wordCount] = {
    "contents", "index",     "wholeBook", "back",        "up",          "next",    "search",    "searchBook", "skip",
    "untitled", "pageBar",   "pageFoot",  "needsScript", "filterIndex", "letters", "library",   "typeWords",  "noPage",
    "onePage",  "manyPages", "more",      "copy",        "copied",      "noEntry", "searching", "anchor",     "ebook"};

// The part of a tag before its first hyphen: "de-AT" gives "de". Without a hyphen, find returns
// npos and substr keeps the whole tag. The result is a view into the argument and lives no longer
// than that text does.
std::string_view primaryOf(std::string_view tag) { return tag.substr(0, tag.find('-')); }

// Code pages made for one language, for books whose record says nothing.
struct CodePageLanguage {
    // Each number appears once in the table, so the order of its rows does not matter. Several
    // numbers may share a tag, as 866, 855 and 1251 do for Russian.
    int codePage;
    const char* tag;
};
// A code page that serves many languages, such as 850, has no place here, since it says nothing
// about which one the book uses. A tag need not have a row of words either: "ja" or "el" still
// names the language of the book's text, while siteWordsFor gives English words for it.
constexpr CodePageLanguage codePageLanguages[] = {
    {866, "ru"},    {855, "ru"},     {1251, "ru"},    {932, "ja"},  {942, "ja"},  {943, "ja"}, {949, "ko"},
    {950, "zh-TW"}, {1381, "zh-CN"}, {1386, "zh-CN"}, {862, "he"},  {1255, "he"}, {864, "ar"}, {1256, "ar"},
    {869, "el"},    {1253, "el"},    {857, "tr"},     {1254, "tr"}, {874, "th"},
};

}  // namespace

// The result describes the book's text and may be a tag that the word table lacks. It is therefore
// not the same as SiteWords::language, which names the row that was chosen: a Japanese book on
// code page 932 gives "ja" here and "en" there.
std::string pageLanguage(const Book& book, const CodePage& codePage) {
    std::string tag = bookLanguageTag(book);
    // The record goes before the code page because it speaks for the book itself: a book with
    // country code 49 is "de" even when read with code page 866, which alone would mean "ru". An
    // empty tag means that the record settles nothing.
    if (!tag.empty()) return tag;
    for (const CodePageLanguage& known : codePageLanguages)
        if (known.codePage == static_cast<int>(codePage.number())) return known.tag;
    // Reached when the record gives no tag and the code page is not in the list, as with a default
    // CodePage.
    return "en";
}

// Tags are compared exactly, including case. The result takes its language from the table and not
// from the argument, so "de-AT" comes back as "de", and the caller's string may go away
// afterwards. An empty tag matches no row in either pass and ends at English.
SiteWords siteWordsFor(std::string_view languageTag) {
    // The whole tag first (zh-TW against zh-CN), then its language alone.
    for (const Language& language : languages)
        if (languageTag == language.tag) return SiteWords{language.tag, language.words};
    // Chinese other than zh-CN is written in traditional characters (zh-TW, zh-HK).
    std::string_view primary = primaryOf(languageTag);
    // The table has no row "zh", so the bare language would match nothing and end at English.
    // "zh-HK" and "zh" itself are therefore looked up as "zh-TW"; "zh-CN" never gets here, because
    // the first pass has found it. Any other language is looked up as it is, "fr-CA" as "fr".
    std::string_view wanted = primary == "zh" ? std::string_view("zh-TW") : primary;
    // For a tag without a hyphen, such as "ja", this pass looks for the same text again and also
    // finds nothing.
    for (const Language& language : languages)
        if (wanted == language.tag) return SiteWords{language.tag, language.words};
    // Relies on English being the first row; another row put above it would become the language of
    // every tag without a match.
    return SiteWords{languages[0].tag, languages[0].words};
}

// Writes one object with a member for each word, in enum order; for English it starts with
// "contents":"Contents","index":"Index". Patterns keep their "{n}", "{q}" and "{book}", since the
// values are not known here.
std::string siteWordsScript(const SiteWords& words) {
    std::string out = "window.tolvaneWords={";
    for (int k = 0; k < wordCount; ++k) {
        // A comma goes before each member but the first, so none is left before the closing brace.
        if (k) out += ',';
        out += '"';
        // The name is written between quotes without escaping, so it must hold no quote or
        // backslash. It may differ from the enumerator: skipToText is "skip" and linkToSection is
        // "anchor". Renaming one changes what the site script has to ask for.
        out += scriptNames[k];
        out += "\":";
        // Adds the quotes itself and escapes what could break the string or the script element
        // around it, so a translation may hold any character.
        appendScriptString(out, words.words[k]);
    }
    out += "};\n";
    return out;
}

// The pattern comes from the table because the order of its parts depends on the language: English
// has "{book}, page {n}", Hungarian "{book}, {n}. oldal". The result is HTML: the title goes in
// unescaped, and so does the pattern, whose own text must therefore be valid HTML too.
std::string untitledPageName(const SiteWords& words, std::string_view bookTitleHtml, size_t number) {
    // The number first: the book's title may hold anything, even "{n}".
    std::string out(words[SiteWord::untitledPage]);
    // Looked up by name, so the placeholder may stand anywhere; 3 is the length of "{n}". For
    // German and page 7, "{book}, Seite {n}" becomes "{book}, Seite 7". Only the first one is
    // replaced, and a pattern without it stays as it is.
    if (size_t at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, std::to_string(number));
    // With the title "Hilfe &amp; {n}" the result is "Hilfe &amp; {n}, Seite 7". In the opposite
    // order the search for "{n}" would find the one in the title and put the page number there.
    if (size_t at = out.find("{book}"); at != std::string::npos) out.replace(at, 6, bookTitleHtml);
    return out;
}

}  // namespace tolvane
