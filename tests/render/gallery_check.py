#!/usr/bin/python3
# gallery_check.py PAGE -- a gallery page read as a browser must: its bytes
# strict UTF-8, its HTML parsed by html5lib with every parse error fatal.
# Prints, as JSON, each card's section heading (null outside one) and name,
# its folded line (or null), the failed list's links, and the elements and
# attributes that could run a script. Status 1 on any fault of the page.
import json
import sys

import html5lib


def text_of(element):
    return "".join(element.itertext())


def main():
    data = open(sys.argv[1], "rb").read()
    try:
        page = data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as e:
        print("not UTF-8: %s" % e)
        return 1
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        doc = parser.parse(page)
    except html5lib.html5parser.ParseError as e:
        print("html5lib: %s" % e)
        return 1
    cards = []
    for parent in doc.iter():
        heading = None
        if parent.get("class") == "folder":
            heading = text_of(parent.find("h2"))
        elif parent.tag != "main":
            continue
        for holder in [parent] + parent.findall("div"):
            for card in holder.findall("section"):
                if "card" not in card.get("class", "").split():
                    continue
                folded = [p for p in card.findall("p") if p.get("class") == "folded"]
                cards.append({"heading": heading, "name": text_of(card.find("h2")),
                              "id": card.get("id"),
                              "folded": text_of(folded[0]) if folded else None,
                              "previews": len(card.findall(".//figure"))})
    links = [{"to": a.get("href"), "name": text_of(a)}
             for p in doc.iter("p") if p.get("class") == "failed-list" for a in p.iter("a")]
    scripts = [e.tag for e in doc.iter() if e.tag in ("script", "iframe", "object", "embed")]
    scripts += [k for e in doc.iter() for k in e.attrib if k.lower().startswith("on")]
    scripts += [v for e in doc.iter() for v in e.attrib.values() if "javascript:" in v.lower()]
    print(json.dumps({"cards": cards, "failed_links": links, "scripts": scripts},
                     ensure_ascii=False))
    return 0


sys.exit(main())
