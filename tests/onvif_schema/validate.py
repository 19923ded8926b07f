#!/usr/bin/env python3
"""Validates the adapter's answers against the ONVIF schemas, in XSD 1.1 mode.

Usage: validate.py DOCS ANSWER.xml...

The schemas sit inside each WSDL's <wsdl:types>: each xs:schema element is taken out with its
in-scope namespace declarations into a temporary file and compiled with its base URL at the WSDL's
own folder, so its relative import of onvif.xsd resolves there; the imports by absolute URL are
mapped to DOCS/ext. Each answer's envelope is checked against the envelope schema, and each element
of its Body against the schema of its namespace. Exit status 0 when every answer is valid.
"""
import os
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET

import xmlschema

WSDL = "http://schemas.xmlsoap.org/wsdl/"
XS = "http://www.w3.org/2001/XMLSchema"
ENV = "http://www.w3.org/2003/05/soap-envelope"
WSDLS = ["wsdl/ver10/device/wsdl/devicemgmt.wsdl", "wsdl/ver10/media/wsdl/media.wsdl",
         "wsdl/ver20/imaging/wsdl/imaging.wsdl"]


def locations(docs):
    ext = os.path.join(docs, "ext")
    return {
        "http://www.w3.org/2005/05/xmlmime": os.path.join(ext, "xmlmime"),
        "http://www.w3.org/2003/05/soap-envelope": os.path.join(ext, "soap12-envelope.xsd"),
        "http://docs.oasis-open.org/wsn/b-2": os.path.join(ext, "b-2.xsd"),
        "http://docs.oasis-open.org/wsn/t-1": os.path.join(ext, "t-1.xsd"),
        "http://docs.oasis-open.org/wsrf/bf-2": os.path.join(ext, "bf-2.xsd"),
        "http://docs.oasis-open.org/wsrf/r-2": os.path.join(ext, "r-2.xsd"),
        "http://www.w3.org/2004/08/xop/include": os.path.join(ext, "include"),
        "http://www.w3.org/2005/08/addressing": os.path.join(ext, "ws-addr.xsd"),
        "http://www.w3.org/XML/1998/namespace": os.path.join(ext, "xml.xsd"),
    }


def embedded_schema(path, folder):
    """The WSDL's xs:schema written to a file of its own, with the WSDL's namespace declarations."""
    declarations = dict(node for _, node in ET.iterparse(path, events=["start-ns"]))
    tree = ET.parse(path)
    schema = tree.getroot().find("{%s}types/{%s}schema" % (WSDL, XS))
    for prefix, uri in declarations.items():
        ET.register_namespace(prefix, uri)
    text = ET.tostring(schema, encoding="unicode")
    # ElementTree writes only the declarations it needs for names; QName values in attributes
    # (type="tt:...") need the WSDL's own, so they are added on the root element.
    missing = "".join(' xmlns:%s="%s"' % (p, u) for p, u in declarations.items()
                      if p and ("xmlns:%s=" % p) not in text.split(">", 1)[0])
    head, rest = text.split(">", 1) if not text.split(">", 1)[0].endswith("/") else (text[:-2], "/>")
    out = os.path.join(folder, os.path.basename(path) + ".xsd")
    with open(out, "w", encoding="utf-8") as f:
        f.write(head + missing + ">" + rest)
    return out


def main():
    # The compiler's notes on the unmodified documents (type tables) are no finding about the answers.
    warnings.simplefilter("ignore")
    docs, answers = sys.argv[1], sys.argv[2:]
    where = locations(docs)
    schemas = {}
    with tempfile.TemporaryDirectory() as folder:
        for wsdl in WSDLS:
            path = os.path.join(docs, wsdl)
            with open(embedded_schema(path, folder), encoding="utf-8") as f:
                text = f.read()
            # As text, so that its relative import resolves against the WSDL's folder.
            schema = xmlschema.XMLSchema11(text, base_url=os.path.dirname(path), locations=where)
            schemas[schema.target_namespace] = schema
    envelope = xmlschema.XMLSchema11(where[ENV], locations=where)
    failed = 0
    for answer in answers:
        name = os.path.basename(answer)
        errors = []
        try:
            root = ET.parse(answer).getroot()
            # QName values (fault codes) are read with the answer's own prefixes.
            prefixes = dict(node for _, node in ET.iterparse(answer, events=["start-ns"]))
            errors += [str(e) for e in envelope.iter_errors(root, namespaces=prefixes)]
            body = root.find("{%s}Body" % ENV)
            for element in (list(body) if body is not None else []):
                uri = element.tag[1:].split("}")[0]
                schema = envelope if uri == ENV else schemas.get(uri)
                if schema is None:
                    errors.append("no schema for the namespace " + uri)
                    continue
                errors += [str(e) for e in schema.iter_errors(element, namespaces=prefixes)]
            if body is None or len(body) != 1:
                errors.append("the Body holds %d elements, not one" % (0 if body is None else len(body)))
        except ET.ParseError as e:
            errors.append("not XML: %s" % e)
        if errors:
            failed += 1
            print("INVALID %s\n  %s" % (name, "\n  ".join(errors[:3])))
        else:
            print("valid   %s" % name)
    print("%d of %d answers valid against the ONVIF schemas" % (len(answers) - failed, len(answers)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
