#!/usr/bin/python3
"""Checks JSON texts against the published schemas (schema/*.schema.json).

  schema_check.py SCHEMA_FOLDER            serves the tests: many checks per start
  schema_check.py SCHEMA_FOLDER SCHEMA     checks the text on standard input once;
                                           exit status 0 when it matches, 1 when not

SCHEMA is a file of the folder, with a JSON pointer into it if wanted
("command-line.schema.json#/$defs/noCommand"). Serving, each request is a
line "SCHEMA LENGTH" followed by LENGTH bytes of text, and each answer one
line: "ok", or "refused: " and what is wrong. A text must be exactly one
JSON value.
"""

import json
import pathlib
import sys

import jsonschema


class Schemas:
    def __init__(self, folder):
        self.store = {}
        for path in sorted(pathlib.Path(folder).resolve().glob("*.schema.json")):
            schema = json.loads(path.read_text(encoding="utf-8"))
            jsonschema.validators.validator_for(schema).check_schema(schema)
            self.store[path.as_uri()] = schema
        self.base = pathlib.Path(folder).resolve().as_uri() + "/"
        self.validators = {}

    def validator(self, name):
        if name not in self.validators:
            uri = self.base + name
            if uri.split("#")[0] not in self.store:
                raise KeyError("no schema " + name)
            wrapper = {"$schema": "https://json-schema.org/draft/2020-12/schema", "$ref": uri}
            resolver = jsonschema.RefResolver(base_uri=self.base, referrer=wrapper, store=self.store)
            self.validators[name] = jsonschema.Draft202012Validator(wrapper, resolver=resolver)
        return self.validators[name]

    def problems(self, name, text):
        """What is wrong with `text` under schema `name`, one line; empty when nothing."""
        try:
            instance = json.loads(text)
        except ValueError as error:
            return "not one JSON value (%s): %s" % (error, text[:200].replace("\n", " "))
        found = []
        for error in sorted(self.validator(name).iter_errors(instance), key=lambda e: list(e.absolute_path)):
            where = "/" + "/".join(str(part) for part in error.absolute_path)
            rule = "/".join(str(part) for part in error.absolute_schema_path)
            found.append("%s (%s): %s" % (where, rule, error.message[-200:]))
        return "; ".join(found).replace("\n", " ")


def serve(schemas):
    requests = sys.stdin.buffer
    while True:
        header = requests.readline()
        if not header:
            return
        name, length = header.decode("utf-8").split()
        text = requests.read(int(length)).decode("utf-8", errors="replace")
        try:
            problems = schemas.problems(name, text)
        except KeyError as error:
            problems = str(error)
        sys.stdout.write("refused: " + problems + "\n" if problems else "ok\n")
        sys.stdout.flush()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    schemas = Schemas(sys.argv[1])
    if len(sys.argv) == 2:
        serve(schemas)
        return
    problems = schemas.problems(sys.argv[2], sys.stdin.read())
    if problems:
        print(problems, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
