// server/include/nuvro.h
//
// The object API: the one programming interface through which every program
// reaches an indexed corpus, in process (the server library `nuvra-server`)
// or remotely (the proxy library `nuvra_proxy`). Both libraries and every
// caller share this header. Callers obtain a server from a factory class
// and then use nothing but the virtual operations of the interfaces below.
//
// Rules that hold for every declaration of this header unless its own
// comment says otherwise:
//  - Binary layout: every interface is an abstract class with only pure
//    virtual operations and no data. The order of the declarations inside a
//    class is the order of its virtual-table slots, which both
//    implementations and all callers share; never reorder, insert or remove
//    a virtual operation.
//  - Strings are UTF-16 (char16_t, 16-bit units, NUL-terminated). The 8-bit
//    exceptions are the paths of CNuvroIParameters, the text of
//    CNuvroIGrammar::getDSC, the host name of getRemoteServer and the texts
//    of CNuvroTransport and CNuvroIStubServer; they are UTF-8.
//  - Ownership: an interface pointer returned by an operation (except the
//    grammar and every object reached from it) is a new object for each
//    call; the caller owns it and deletes it through the interface pointer.
//    A result object must not outlive the server or proxy that made it.
//    Strings returned are never freed by the caller: they stay valid until
//    the object that returned them is deleted; those of CNuvroInterface and
//    CNuvroIGrammar until the server or proxy is deleted. Arrays passed in
//    stay the caller's and are only read during the call; arrays that an
//    operation fills are supplied by the caller with room for the stated
//    number of entries.
//  - Nothing found is a null result, never an error and never an empty
//    object.
//  - Errors are thrown, never returned: any operation may throw a pointer to
//    a new CNuvroIError (catch (CNuvroIError* e)); the catcher owns it and
//    deletes it. The codes are listed at CNuvroIError; each comment names
//    the codes particular to that operation. Every operation that reads or
//    writes the temporary record store can throw code 0 "Cannot create db
//    file" (a result file that cannot be created or completely written) and
//    code 8 "Null key accessed"; every remote operation can throw code 0
//    for a transport failure and code 3 for a reply it cannot read.
//  - Threads: no interface is safe for concurrent use. A server, its grammar,
//    its result objects and a stub server over it are used by one thread at
//    a time (a host that serves several threads holds one lock per server
//    for the whole call); the same holds for a proxy and all objects it
//    returned. Only the getAPIVersion factories may be called from any
//    thread at any time.
#pragma once

#include <cstdint>

// The namespace of the whole API; a host may define it before including
// this header to keep two builds apart.
#ifndef NUVRO_NAMESPACE
#define NUVRO_NAMESPACE nuvro
#endif

// The one export macro. The libraries build with hidden visibility; this
// marks the factories and the interface classes (whose type information
// must be shared so that thrown CNuvroIError pointers are caught across
// library boundaries).
#if defined(__GNUC__)
#define NUVRO_EXPORT __attribute__((visibility("default")))
#else
#define NUVRO_EXPORT
#endif

namespace NUVRO_NAMESPACE {

class CNuvroInterface;
class CNuvroISolution;
class CNuvroIHit;
class CNuvroIWordList;
class CNuvroIWord;
class CNuvroIForm;
class CNuvroIExtendedForm;
class CNuvroIAttributeValueList;
class CNuvroIAttributeValue;
class CNuvroIAddkeyValueList;
class CNuvroIAddkeyValue;
class CNuvroIAddkeyFilter;
class CNuvroICollocationTable;
class CNuvroICollocate;
class CNuvroICorpusTextList;
class CNuvroICorpusText;
class CNuvroICorpusTextFilter;
class CNuvroITextEntity;
class CNuvroIXpathValue;
class CNuvroIGrammar;
class CNuvroIError;
class CNuvroIBootMonitor;
class CNuvroIInterruptHandler;
class CNuvroTransport;
class CNuvroIStubServer;

// ------------------------------------------------------------------ errors

// The thrown error: a code and a message, both fixed when it was created.
// Thrown as a pointer; the catcher deletes it.
class NUVRO_EXPORT CNuvroIError {
 public:
  // Error codes. The server and the proxy use the same numbers, so a caller
  // sees the same code whether the corpus is local or remote.
  enum code : std::int32_t {
    general = 0,    // "Cannot create db file", "No DSC file", transport failures
    interrupt = 1,  // "Interrupt": the host's interrupt handler asked to stop
    query = 2,      // the CQL parser's or compiler's message
    xml = 3,        // a bad XML-RPC text, "RPC: unknown method", "malloc failed"
    memory = 4,     // "Out of memory sorting values", "No memory for streams", ...
    // 5 has no name and is never produced.
    noTexts = 6,    // "No texts selected"
    regexp = 7,     // "Badly formed regexp"
    nullKey = 8,    // "Null key accessed": a result whose record file never existed
    grammar = 9,    // "No grammar element for node id"
    text = 10,      // "Missing text", "Cannot deduce text", "Text not available for remote access"
    decoder = 11,   // "Cannot make decoder"
    tooMany = 12,   // "Too many random solutions", "Too many forms found"
  };

  // The message, valid until the error is deleted. Never throws.
  virtual const char16_t* getMessage() const = 0;
  // The code. Never throws.
  virtual code getCode() const = 0;
  virtual ~CNuvroIError() = default;
};

// --------------------------------------------------------------- callbacks

// A host-supplied sink for the server's start-up failures and the proxy
// factories' connect failures. Owned by the host; it must outlive the server
// or proxy that holds it. The server calls it only from the thread that
// called the factory.
class NUVRO_EXPORT CNuvroIBootMonitor {
 public:
  // One message; the text is valid only during the call. Must not throw.
  virtual void report(const char16_t* message) = 0;

 protected:
  ~CNuvroIBootMonitor() = default;  // never deleted through this interface
};

// A host-supplied stop request, polled by long server operations after each
// result they write. Owned by the host; it must outlive the server. It is
// polled from the thread that called the server; the host may set the state
// it reports from another thread.
class NUVRO_EXPORT CNuvroIInterruptHandler {
 public:
  // True makes the polling operation throw code 1 "Interrupt". Must not throw.
  virtual bool isInterrupted() = 0;

 protected:
  ~CNuvroIInterruptHandler() = default;
};

// The client-side channel of the proxy. Supplied and kept by the caller of
// getCustomServer (the proxy never deletes it), or made by the proxy itself.
// Used by one thread at a time, like the proxy over it.
class NUVRO_EXPORT CNuvroTransport {
 public:
  // Opens the channel and performs any greeting. Throws a CNuvroIError
  // (code 0) when the peer cannot be reached or refuses.
  virtual void connect() = 0;
  // Closes the channel; never throws.
  virtual void close() = 0;
  // Sends one NUL-terminated UTF-8 request and returns the NUL-terminated
  // UTF-8 reply in a buffer allocated with malloc that the proxy frees with
  // free. Throws a CNuvroIError (code 0) on a transport failure.
  virtual char* Transport(const char* request) = 0;
  // No effect; never called.
  virtual void reserved() = 0;
  // A text for the user; implementations may ignore it. Never throws.
  virtual void message(const char* text) = 0;

 protected:
  ~CNuvroTransport() = default;
};

// The server-side dispatcher of XML-RPC method calls. It has no destructor
// slot: it lives as long as the process or the object that created it.
// Calls are serialised with every other call into the server beneath it.
class NUVRO_EXPORT CNuvroIStubServer {
 public:
  // One NUL-terminated UTF-8 XML-RPC request in, one reply out (a
  // methodResponse or a fault), allocated with strdup; the caller frees it
  // with free. Errors of the server become faults; never throws.
  virtual char* Transport(const char* request) = 0;

 protected:
  ~CNuvroIStubServer() = default;
};

// What the host of a stub server learns of the remote handles that cross
// it ("sol(3)", "wl(2,0)", ...; never the text "null"), so that a host
// serving several connections can bind each handle to the connection that
// made it. Owned by the host; it must outlive the stub servers made with
// it. Called on the thread of the Transport call, inside it.
class NUVRO_EXPORT CNuvroIStubSession {
 public:
  // A handle that a request names, before the stub server uses it. False
  // refuses the call: the reply is the fault 8 "Null key accessed", as for
  // a handle whose record file never existed. Must not throw.
  virtual bool admit(const char* handle) = 0;
  // A handle that a reply hands out. Must not throw.
  virtual void issued(const char* handle) = 0;
  // A record file that the call made in the server's temporary directory
  // (its path), whether or not a handle names it afterwards: a host that
  // knows no other connection can name the files of one that ended may
  // remove them. Must not throw. Default: nothing.
  virtual void created(const char* /*fileName*/) {}
  // The most bytes that the record files made by this session's calls may
  // take on disk in all (0: no limit); a call past it fails with code 0
  // "Cannot create db file", as on a full disk. Asked once, when the stub
  // server is made. Must not throw. Default: no limit.
  virtual std::uint64_t tempBytesBudget() { return 0; }

 protected:
  ~CNuvroIStubSession() = default;
};

// ------------------------------------------------------------------ grammar

// The corpus grammar. The grammar and every object reached from it are
// const, belong to the server or proxy that returned them, stay valid until
// it is deleted and are never deleted by the caller. Index arguments run
// from 0 to the matching count − 1; other indexes give null (a remote
// grammar may throw code 9 "No grammar element for node id" instead).
// Strings stay valid until the server or proxy is deleted.
class NUVRO_EXPORT CNuvroIGrammar {
 public:
  class Namespace;
  class Addkey;
  class Region;
  class LemmaScheme;
  class Attribute;
  class Element;
  class Codebook;
  class Label;
  class Partition;

  class NUVRO_EXPORT Namespace {
   public:
    // The namespace URI.
    virtual const char16_t* getUrl() const = 0;

   protected:
    ~Namespace() = default;
  };

  class NUVRO_EXPORT Codebook {
   public:
    // The gloss of a code; the empty string (never null) for an unknown code.
    virtual const char16_t* lookup(const char16_t* code) const = 0;
    // Number of code/gloss pairs.
    virtual int getCount() const = 0;
    // Fills *code and *gloss with pair index (strings owned by the grammar).
    virtual void getPair(int index, const char16_t** code, const char16_t** gloss) const = 0;

   protected:
    ~Codebook() = default;
  };

  class NUVRO_EXPORT Addkey {
   public:
    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getGloss() const = 0;
    // True when the key heads a lemma scheme.
    virtual bool isLemmaScheme() const = 0;
    // The key's codebook, or null when it has none.
    virtual const Codebook* getCodebook() const = 0;
    // The attribute the key reads.
    virtual const char16_t* getAttribute() const = 0;

   protected:
    ~Addkey() = default;
  };

  class NUVRO_EXPORT Region {
   public:
    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getGloss() const = 0;
    virtual int getValueCount() const = 0;
    virtual const char16_t* getValue(int index) const = 0;
    // The additional key whose values the region covers.
    virtual const Addkey* getAddkey() const = 0;

   protected:
    ~Region() = default;
  };

  class NUVRO_EXPORT LemmaScheme {
   public:
    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getGloss() const = 0;
    // Number of key names of the scheme (its facets), and one of them.
    virtual int getFacetCount() const = 0;
    virtual const char16_t* getFacet(int index) const = 0;

   protected:
    ~LemmaScheme() = default;
  };

  class NUVRO_EXPORT Attribute {
   public:
    // The kind of an attribute.
    enum ip : std::int32_t {
      IP_CDATA = 0,       // indexed content values
      IP_OTHER = 1,       // a taxonomy attribute itself, every other policy
      IP_MULTIDREFS = 2,  // one taxonomy of a taxonomy attribute
      IP_IDREF = 3,       // join source
      IP_ID = 4,          // join target
    };

    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getGloss() const = 0;
    virtual const Namespace* getNamespace() const = 0;
    // The attribute's codebook, or null.
    virtual const Codebook* getCodebook() const = 0;
    // The owning element's name, "0" for a global attribute.
    virtual const char16_t* getOwnerElement() const = 0;
    virtual ip getIP() const = 0;
    virtual const char16_t* getTarget() const = 0;
    // True when the attribute is read from the bibliography.
    virtual bool inBib() const = 0;

   protected:
    ~Attribute() = default;
  };

  class NUVRO_EXPORT Element {
   public:
    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getGloss() const = 0;
    virtual int getAttributeCount() const = 0;
    virtual const Attribute* getAttribute(int index) const = 0;
    virtual const Namespace* getNamespace() const = 0;
    virtual bool inBib() const = 0;

   protected:
    ~Element() = default;
  };

  class NUVRO_EXPORT Label {
   public:
    virtual const char16_t* getElement() const = 0;
    virtual const char16_t* getAttribute() const = 0;

   protected:
    ~Label() = default;
  };

  // A partition of the corpus texts into divisions, or one division.
  class NUVRO_EXPORT Partition {
   public:
    virtual const char16_t* getName() const = 0;
    virtual const char16_t* getDescription() const = 0;
    // Number of divisions, and one of them.
    virtual int getCount() const = 0;
    virtual const Partition* getDivision(int index) const = 0;
    virtual bool hasClasses() const = 0;
    virtual int getWordCount() const = 0;
    // This division's index within its parent.
    virtual int getIndex() const = 0;

   protected:
    ~Partition() = default;
  };

  virtual int getNamespaceCount() const = 0;
  virtual const Namespace* getNamespace(int index) const = 0;
  virtual int getAddkeyCount() const = 0;
  virtual const Addkey* getAddkey(int index) const = 0;
  virtual int getLemmaSchemeCount() const = 0;
  virtual const LemmaScheme* getLemmaScheme(int index) const = 0;
  virtual int getRegionCount() const = 0;
  virtual const Region* getRegion(int index) const = 0;
  virtual int getElementCount() const = 0;
  virtual const Element* getElement(int index) const = 0;
  virtual int getGlobalAttributeCount() const = 0;
  virtual const Attribute* getGlobalAttribute(int index) const = 0;
  virtual const Partition* getRootPartition() const = 0;
  virtual int getLabelCount() const = 0;
  virtual const Label* getLabel(int index) const = 0;
  virtual int getCodePageCount() const = 0;
  virtual const char16_t* getCodePage(int index) const = 0;
  virtual int getCharacterEntityCount() const = 0;
  // Fills *name (a string owned by the grammar) and *code with entity index.
  virtual void getCharacterEntity(int index, const char16_t** name, int* code) const = 0;
  virtual int getWTagCount() const = 0;
  virtual const char16_t* getWTag(int index) const = 0;
  // The text of the corpus description file (8-bit), owned by the grammar.
  // Throws code 0 "No DSC file" when the index has none.
  virtual const char* getDSC() const = 0;

 protected:
  ~CNuvroIGrammar() = default;
};

// ---------------------------------------------------------- result objects
//
// All result objects: made with new for each call, owned and deleted by the
// caller, valid while the server or proxy that made them exists.

// The usage of one token.
class NUVRO_EXPORT CNuvroIExtendedForm {
 public:
  // The stream kind recorded in the token's dictionary entry.
  enum type : std::int32_t {
    CONTENT = 0, START = 1, END = 2, PI = 3, GATT = 4, LATT = 5, GATTV = 6,
    LATTV = 7, CATT = 8, ENDDOC = 9, AK = 10, SPM = 11, EPM = 12,
  };

  // The token's value of the named additional key; "" for a name that is no
  // additional key.
  virtual const char16_t* getAdditionalKey(const char16_t* keyName) = 0;
  virtual const char16_t* getNorm() = 0;
  virtual const char16_t* getText() = 0;
  virtual type getType() = 0;
  virtual ~CNuvroIExtendedForm() = default;
};

// A selection of corpus texts.
class NUVRO_EXPORT CNuvroICorpusTextFilter {
 public:
  // The remote handle "ctf(%d)", kept by this object.
  virtual const char16_t* serialize() = 0;
  virtual ~CNuvroICorpusTextFilter() = default;
};

// A selection of values of one additional key: an opaque object that is only
// handed back to the server or proxy that made it.
class NUVRO_EXPORT CNuvroIAddkeyFilter {
 public:
  virtual ~CNuvroIAddkeyFilter() = default;
};

// One form of a word.
class NUVRO_EXPORT CNuvroIForm {
 public:
  virtual int getFrequency() = 0;
  // Frequency within the selected texts; a null filter counts every text.
  // Throws code 8 for a filter that this server or proxy did not make.
  virtual int getFilteredFrequency(const CNuvroICorpusTextFilter* filter) = 0;
  // The form's value of the named additional key; "" for a name that is no
  // additional key.
  virtual const char16_t* getAdditionalKey(const char16_t* keyName) = 0;
  virtual const char16_t* getNorm() = 0;
  virtual const char16_t* getText() = 0;
  // True when the form's value of the filter's key is one of its values
  // (false for a null filter).
  virtual bool included(const CNuvroIAddkeyFilter* filter) = 0;
  virtual ~CNuvroIForm() = default;
};

// One entry of a word or frequency list.
class NUVRO_EXPORT CNuvroIWord {
 public:
  // The entry's text of key column schemeIndex (0 the headword); null
  // outside the columns of its table.
  virtual const char16_t* getNorm(int schemeIndex) = 0;
  virtual int getFrequency() = 0;
  // Frequency within the filters; either may be null (no restriction).
  virtual int getFilteredFrequency(const CNuvroICorpusTextFilter* textFilter,
                                   const CNuvroIAddkeyFilter* addkeyFilter) = 0;
  virtual int getFormCount() = 0;
  // Form index, or null outside 0 .. getFormCount() − 1.
  virtual CNuvroIForm* getForm(int index) = 0;
  virtual ~CNuvroIWord() = default;
};

class NUVRO_EXPORT CNuvroIWordList {
 public:
  virtual int getCount() = 0;
  // Entry index, or null outside the list.
  virtual CNuvroIWord* getWord(int index) = 0;
  virtual ~CNuvroIWordList() = default;
};

class NUVRO_EXPORT CNuvroIAttributeValue {
 public:
  virtual const char16_t* getValue() = 0;
  virtual int getFrequency() = 0;
  // Frequency within the selected texts; null counts every text.
  virtual int getFilteredFrequency(const CNuvroICorpusTextFilter* filter) = 0;
  // The value's gloss from the attribute's codebook; "" without one.
  virtual const char16_t* getGloss() = 0;
  virtual ~CNuvroIAttributeValue() = default;
};

class NUVRO_EXPORT CNuvroIAttributeValueList {
 public:
  virtual int getCount() = 0;
  // Value index, or null outside the list.
  virtual CNuvroIAttributeValue* getAttributeValue(int index) = 0;
  virtual ~CNuvroIAttributeValueList() = default;
};

class NUVRO_EXPORT CNuvroIAddkeyValue {
 public:
  virtual const char16_t* getValue() = 0;
  virtual int getFrequency() = 0;
  virtual ~CNuvroIAddkeyValue() = default;
};

class NUVRO_EXPORT CNuvroIAddkeyValueList {
 public:
  virtual int getCount() = 0;
  // Value index, or null outside the list.
  virtual CNuvroIAddkeyValue* getAddkeyValue(int index) = 0;
  virtual ~CNuvroIAddkeyValueList() = default;
};

class NUVRO_EXPORT CNuvroICollocate {
 public:
  // The collocate as a word (a new object the caller deletes).
  virtual CNuvroIWord* getWord() = 0;
  // Hits of the solution that have this collocate in their window.
  virtual int getHits() = 0;
  virtual double getScore() = 0;
  virtual ~CNuvroICollocate() = default;
};

class NUVRO_EXPORT CNuvroICollocationTable {
 public:
  // The collocation score.
  enum cmeth : std::int32_t {
    CM_Z = 0,   // z-score
    CM_MI = 1,  // mutual information
  };
  // The collocation window, passed by value. When byElement is false the
  // window is left words before and right words after the hit and the two
  // strings are ignored; when true it is one occurrence of the element
  // (name and namespace URI) and left and right are ignored.
  struct _cwin {
    bool byElement;
    int left;
    int right;
    const char16_t* element;
    const char16_t* elementNamespace;
  };

  virtual int getCount() = 0;
  // Collocate index, or null outside the table.
  virtual CNuvroICollocate* getCollocate(int index) = 0;
  virtual ~CNuvroICollocationTable() = default;
};

// The source entity of a text or hit.
class NUVRO_EXPORT CNuvroITextEntity {
 public:
  virtual const char16_t* getURL() = 0;
  virtual ~CNuvroITextEntity() = default;
};

// The value of an XPath expression over one text.
class NUVRO_EXPORT CNuvroIXpathValue {
 public:
  virtual const char16_t* getText() = 0;
  virtual ~CNuvroIXpathValue() = default;
};

// One corpus text.
class NUVRO_EXPORT CNuvroICorpusText {
 public:
  virtual const char16_t* getTitle() = 0;
  // A new value, or null when the expression cannot be parsed or evaluated
  // (nothing is thrown for a bad expression).
  virtual CNuvroIXpathValue* evalXpath(const char16_t* expression) = 0;
  // The text's class in the partition.
  virtual int classify(const CNuvroIGrammar::Partition* partition) = 0;
  virtual int getWordCount() = 0;
  virtual bool isSelected(CNuvroICorpusTextFilter* filter) = 0;
  virtual CNuvroITextEntity* getTextEntity() = 0;
  // The text's number (0 and 1 are the header and the bibliography).
  virtual int getIndex() = 0;
  virtual ~CNuvroICorpusText() = default;
};

class NUVRO_EXPORT CNuvroICorpusTextList {
 public:
  virtual int getCount() = 0;
  // Text index, or null outside the list.
  virtual CNuvroICorpusText* getCorpusText(int index) = 0;
  // The texts of one division of a partition. Throws code 0 when the filter
  // file cannot be written.
  virtual CNuvroICorpusTextFilter* getCorpusTextFilter(const CNuvroIGrammar::Partition* partition,
                                                       int division) = 0;
  // The texts whose flag is non-zero: flags[t] for text t, n entries. Throws
  // code 0 when the filter file cannot be written.
  virtual CNuvroICorpusTextFilter* getCorpusTextFilter(int n, const int* flags) = 0;
  virtual ~CNuvroICorpusTextList() = default;
};

// One hit.
class NUVRO_EXPORT CNuvroIHit {
 public:
  // The hit in its context as XML: contextUnits units around it, at most
  // maxContextCharacters characters. Throws code 10 when the source text is
  // missing, code 11 when it cannot be decoded.
  virtual const char16_t* getText(int contextUnits, int maxContextCharacters) = 0;
  virtual CNuvroICorpusText* getCorpusText() = 0;
  virtual const char16_t* getUnit() = 0;
  virtual CNuvroITextEntity* getTextEntity() = 0;
  virtual unsigned int getCursorStart() = 0;
  virtual unsigned int getCursorEnd() = 0;
  virtual ~CNuvroIHit() = default;
};

// A set of hits, in ascending corpus position. Every thinning returns a new
// solution (null when it keeps no hit) and leaves this one as it is; each
// one that writes hits polls the interrupt handler (code 1).
class NUVRO_EXPORT CNuvroISolution {
 public:
  virtual int getCount() = 0;
  // Number of texts that hold hits.
  virtual int getCorpusTextCount() = 0;
  // Hit index, or null outside the solution.
  virtual CNuvroIHit* getHit(int index) = 0;
  // The first n hits.
  virtual CNuvroISolution* thinInit(int n) = 0;
  // n hits drawn with the seed. Throws code 12 "Too many random solutions".
  virtual CNuvroISolution* thinRand(int n, int seed) = 0;
  virtual CNuvroISolution* thinOnePerText() = 0;
  // The hits of the n given indexes.
  virtual CNuvroISolution* thinSelection(int n, const int* hitIndexes) = 0;
  // The hits that have one of the n collocates in their window.
  virtual CNuvroISolution* thinCollocation(const char16_t* schemeName,
                                           CNuvroICollocationTable::_cwin window, int n,
                                           const char16_t* const* collocates) = 0;
  // The collocates in the hits' windows whose headword the pattern matches
  // (case-insensitively), scored and ranked, highest first; rows whose
  // score is no finite number get minScore. Null for a pattern that does not
  // compile, a method that is neither, an element window over an element
  // that is not indexed, or when no collocate is left. Throws code 4 "Out of
  // memory allocating collocation table".
  virtual CNuvroICollocationTable* makeCollocationTable(
      const char16_t* collocatePattern, const char16_t* schemeName,
      CNuvroICollocationTable::cmeth method, CNuvroICollocationTable::_cwin window,
      int maxCollocates, double minScore, double maxScore, int frequencyThreshold) = 0;
  // The hits in the texts the filter selects; null when none is (also for a
  // null filter).
  virtual CNuvroISolution* thinCorpusTextFilter(const CNuvroICorpusTextFilter* filter) = 0;
  virtual CNuvroISolution* thinAddkeyFilter(const CNuvroIAddkeyFilter* filter) = 0;
  // The remote handle "sol(%d)", kept by this object.
  virtual const char16_t* serialize() = 0;
  // Counts hits and texts per class: textClass[t] is the class of text t
  // (nTexts entries; a text beyond them is in class 0); hitsPerClass and
  // textsPerClass (nClasses entries each) are filled. Negative counts are
  // taken as 0; more than 2^20 classes are refused with code 4.
  virtual void getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                           int* textsPerClass) = 0;
  // As getAnalysis; each hit adds the words of the occurrence of the scope
  // element (no namespace) that holds it instead of 1.
  virtual void getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                int* textsPerClass, const char16_t* scopeElement) = 0;
  virtual CNuvroISolution* copy() = 0;
  virtual ~CNuvroISolution() = default;
};

// ------------------------------------------------------------------ server

// One opened corpus: the in-process server or a proxy.
class NUVRO_EXPORT CNuvroInterface {
 public:
  // The entries of the lemma scheme's key table (empty or unknown name: the
  // base word table) whose key column i the pattern i matches, whole and
  // without regard to case, in table order; a pattern beyond the table's
  // columns matches nothing. Null when none. Throws code 7 "Badly formed
  // regexp", code 1 "Interrupt".
  virtual CNuvroIWordList* getWordList(int n, const char16_t* const* patterns,
                                       const char16_t* schemeName) = 0;
  // As getWordList, by descending frequency, at most maxEntries entries with
  // a frequency in [minFrequency, maxFrequency].
  virtual CNuvroIWordList* getFrequencyList(int n, const char16_t* const* patterns,
                                            int maxEntries, int minFrequency, int maxFrequency,
                                            const char16_t* schemeName) = 0;
  // The entries of the first pattern's prefix whose frequency counted within
  // the filters (either may be null) lies in the limits, by descending
  // frequency. Throws code 12 "Too many forms found" for more than 1000
  // such entries, code 8 for a filter that this server or proxy did not make.
  virtual CNuvroIWordList* getFilteredFrequencyList(
      int n, const char16_t* const* patterns, int maxEntries, int minFrequency, int maxFrequency,
      const char16_t* schemeName, const CNuvroICorpusTextFilter* textFilter,
      const CNuvroIAddkeyFilter* addkeyFilter) = 0;
  // The values of an attribute, null when it has none. Throws code 4 "Out of
  // memory sorting values".
  virtual CNuvroIAttributeValueList* getAttributeValueList(
      const CNuvroIGrammar::Attribute* attribute) = 0;
  // The values of an additional key, null when it has none.
  virtual CNuvroIAddkeyValueList* getAddkeyValueList(const CNuvroIGrammar::Addkey* key) = 0;
  // Runs a CQL query. Null when it can have no hits or found none. Throws
  // code 2 with the compiler's message, code 7 "Badly formed regexp" for a
  // pattern that does not compile or is too costly to match, code 4 "No
  // memory for streams", code 1 "Interrupt".
  virtual CNuvroISolution* solve(const char16_t* query) = 0;
  virtual CNuvroICorpusTextList* getCorpusTextList() = 0;
  // The grammar, owned by the server or proxy. The server reads it on the
  // first call (or the first query that names a lemma scheme); a grammar
  // file that does not read or validate throws code 9 with "Parser error
  // in %s at %d,%d: %s" then, and on every call after.
  virtual const CNuvroIGrammar* getGrammar() = 0;
  // Total number of words of the corpus.
  virtual int getWordCount() = 0;
  // The corpus name, null when the parameter file names none.
  virtual const char16_t* getCorpusName() = 0;
  // The corpus locale name.
  virtual const char16_t* getDefaultLanguage() = 0;
  // The usage of the token at a corpus position.
  virtual CNuvroIExtendedForm* getUsage(unsigned int usageNumber) = 0;
  // A filter of n selected values of an additional key (a value or key the
  // corpus does not hold matches nothing).
  virtual CNuvroIAddkeyFilter* getAddkeyFilter(const char16_t* keyName, int n,
                                               const char16_t* const* values) = 0;
  // Rebuilds an object from its remote handle: a CNuvroISolution for
  // "sol(N)", a CNuvroICorpusTextFilter for "ctf(N)", written exactly as the
  // server writes them; anything else is null. The caller owns the object
  // and knows its kind. Touches no file: a handle whose file does not exist
  // gives an object whose record reads find nothing.
  virtual void* deserialize(const char16_t* handle) = 0;
  // Deleting the server closes its files; its result objects must be gone.
  virtual ~CNuvroInterface() = default;
};

// --------------------------------------------------------------- factories

// What a host passes to getServer. The record and the objects it points to
// stay the host's; the server copies the paths and keeps the two pointers,
// so the monitor and the handler must outlive the server.
struct CNuvroIParameters {
  const char* parameterFile;                  // the corpus parameter file (UTF-8 path)
  CNuvroIBootMonitor* bootMonitor;            // start-up messages; may be null
  CNuvroIInterruptHandler* interruptHandler;  // polled by long operations; may be null
  const char* tempPath;                       // directory of the temporary record files; empty: the current directory
  const char* programPath;                    // directory of cql.xsd and nvgrammar.xsd
};

// The server library's factories.
class NUVRO_EXPORT CNuvroImplementation {
 public:
  // Always 1203. Any thread.
  static unsigned int getAPIVersion();
  // Opens one corpus in process. Null after the failure was reported to the
  // parameters' boot monitor; never throws. The caller owns the server and
  // deletes it. Two servers must not be opened at the same time.
  static CNuvroInterface* getServer(const CNuvroIParameters* parameters);
  // A stub server over a new server that is never opened: every call is
  // answered with the fault 0 "No corpus is open". It lives as long as the
  // process. Never throws.
  static CNuvroIStubServer* getStubServer();
  // A stub server over the given server, which stays the caller's; the
  // stub server belongs to that server and is deleted with it (or earlier
  // by releaseStubServer). Null when the interface is not a server of this
  // library (a proxy, say). Never throws.
  static CNuvroIStubServer* getStubServer(CNuvroInterface* server);
  // The same, telling the session of every handle it is given and hands
  // out (session may be null). A host that serves several connections
  // makes one stub server per connection and serialises the calls of all
  // of them into the one server.
  static CNuvroIStubServer* getStubServer(CNuvroInterface* server, CNuvroIStubSession* session);
  // Deletes a stub server made over a server, before the server goes (a
  // connection that ends). Null, or a stub server that is not this
  // library's, is ignored. Never throws.
  static void releaseStubServer(CNuvroIStubServer* stub);
};

// The proxy library's factories.
class NUVRO_EXPORT CNuvroProxyImplementation {
 public:
  // Always 1203. Any thread.
  static unsigned int getAPIVersion();
  // A proxy that talks in process to a stub server over the given server,
  // which stays the caller's and must outlive the proxy.
  static CNuvroInterface* getLocalServer(CNuvroInterface* server);
  // A proxy over its own TCP transport to host:port. Null after reporting
  // the connect error to the monitor (which may be null); never throws.
  static CNuvroInterface* getRemoteServer(const char* host, int port,
                                          CNuvroIBootMonitor* monitor);
  // The same, logging in as user with password (UTF-8) when the daemon
  // asks for a login (nuvra_daemon -u); a refused login is reported as
  // "Login failed". Null user and password: no login, as above.
  static CNuvroInterface* getRemoteServer(const char* host, int port, CNuvroIBootMonitor* monitor,
                                          const char* user, const char* password);
  // A proxy over a transport that the caller supplies and keeps (it must
  // outlive the proxy). Null after reporting the connect error.
  static CNuvroInterface* getCustomServer(CNuvroTransport* transport,
                                          CNuvroIBootMonitor* monitor);
};

}  // namespace NUVRO_NAMESPACE
