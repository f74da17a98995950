"""Prints the test cases of a unittest file, one Class.test_name a line, read from its
source (nothing is imported, so the file's environment need not be set at configure
time)."""
import ast
import sys

tree = ast.parse(open(sys.argv[1], encoding="utf-8").read())
for node in tree.body:
    if isinstance(node, ast.ClassDef):
        for item in node.body:
            if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test"):
                print(f"{node.name}.{item.name}")
