"""The module's surface: functions, order, docstrings, initialisation."""

import subprocess
import sys
import textwrap

import pytest

import vantrel

FUNCTIONS = [
    ("run", "(input_file, closure_file)"),
    ("jaccard_similarity", "(set1, set2)"),
    ("mrca_and_score", "(map)"),
    ("get_intersection", "(set1, set2)"),
    ("semantic_jaccard_similarity", "(closure_table, entity1, entity2, predicates=...)"),
    ("relationships_to_closure_table", "(list_of_tuples)"),
    ("phenomizer_score", "(map, entity1, entity2)"),
    ("max_information_content", "(closure_table, entity1, entity2, predicates=...)"),
]


def test_all_lists_the_functions_in_registration_order():
    assert vantrel.__all__ == [name for name, _ in FUNCTIONS]
    assert vantrel.__doc__ == ""


@pytest.mark.parametrize("name, signature", FUNCTIONS)
def test_function_metadata(name, signature):
    function = getattr(vantrel, name)
    assert type(function).__name__ == "builtin_function_or_method"
    assert function.__name__ == name
    assert function.__text_signature__ == signature
    # The signature line alone: the documentation lives in the stub file.
    assert function.__doc__ is None
    assert function.__module__ == "vantrel"
    assert function.__self__ is vantrel


def test_only_the_functions_are_public():
    public = {name for name in dir(vantrel) if not name.startswith("_")}
    assert public == {name for name, _ in FUNCTIONS}
    assert not hasattr(vantrel, "PanicException")
    assert not hasattr(vantrel, "TermSetPairwiseSimilarity")


def test_second_initialisation_in_one_process_fails():
    script = textwrap.dedent(
        """
        import sys, vantrel
        del sys.modules["vantrel"]
        try:
            import vantrel
        except ImportError as error:
            print("ImportError", error)
        else:
            print("imported twice")
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            check=True)
    assert result.stdout.startswith("ImportError")
    assert "once" in result.stdout


def test_only_the_init_function_is_exported():
    nm = subprocess.run(["nm", "-D", "--defined-only", vantrel.__file__],
                        capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm is not available")
    symbols = [line.split()[-1] for line in nm.stdout.splitlines()
               if line.split()[1:2] and line.split()[1] in "TtDdBbRrWwVv"]
    assert symbols == ["PyInit_vantrel"]


def test_panic_exception_class(panic_exception):
    assert panic_exception.__name__ == "PanicException"
    assert panic_exception.__bases__ == (BaseException,)
    assert not issubclass(panic_exception, Exception)
    assert "BaseException" in panic_exception.__doc__


def test_panic_escapes_except_exception_and_the_module_stays_usable(panic_exception, capfd):
    with pytest.raises(BaseException) as caught:
        try:
            vantrel.mrca_and_score({})
        except Exception:  # must not catch it
            pytest.fail("PanicException was caught by 'except Exception'")
    assert type(caught.value) is panic_exception
    assert caught.value.args == ("a required value was absent",)
    report = capfd.readouterr().err
    assert "a required value was absent" in report and "src/" in report
    assert vantrel.jaccard_similarity({"a"}, {"a"}) == 1.0
