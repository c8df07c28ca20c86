import { useState } from "react";
import { Badge, Button, Col, Form, InputGroup, Row } from "react-bootstrap";
import { DialogCard } from "../components/DialogCard";
import { Icon } from "../components/Icon";
import { SelectOptions } from "../components/SelectOptions";
import type { ColumnSetting, FilterCondition, FilterOperator, SortType } from "../sheet/column_settings";
import {
  COMPARE_TYPES,
  OPERATORS,
  SORT_ORDERS,
  SORT_TYPES,
  dialogStateOf,
  operatorIcon,
  type CompareType,
  type DialogOrder,
} from "./sort_filter";
import { DialogFrame } from "../components/DialogFrame";
import { DialogFooter } from "../components/DialogFooter";

export type SortFilterDialogProps = {
  isShow: boolean;
  column: ColumnSetting | undefined;
  onApply: (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => void;
  onClose: () => void;
};

function orderIcon(order: DialogOrder) {
  if (order === "asc") return <Icon name="arrow-up" className="text-success me-2" />;
  if (order === "desc") return <Icon name="arrow-down" className="text-danger me-2" />;
  return <Icon name="sort" className="text-secondary me-2" />;
}

// Sort and conditions of one column. Its state is taken from the column each time it opens.
export function SortFilterDialog({ isShow, column, onApply, onClose }: SortFilterDialogProps) {
  const [state, setState] = useState(() => dialogStateOf(column));
  // The opening (or the column) this state was taken for; a new one starts from the column.
  const [openedFor, setOpenedFor] = useState<ColumnSetting | undefined | null>(null);
  if (isShow && openedFor !== column) {
    setOpenedFor(column);
    setState(dialogStateOf(column));
  } else if (!isShow && openedFor !== null) {
    setOpenedFor(null);
  }

  const { order, type, conditions } = state;
  const setOrder = (value: DialogOrder) => setState((s) => ({ ...s, order: value }));
  const setType = (value: SortType) => setState((s) => ({ ...s, type: value }));
  const setConditions = (update: (list: FilterCondition[]) => FilterCondition[]) =>
    setState((s) => ({ ...s, conditions: update(s.conditions) }));
  const change = (at: number, patch: Partial<FilterCondition>) =>
    setConditions((list) => list.map((c, i) => (i === at ? { ...c, ...patch } : c)));
  const add = () => setConditions((list) => [...list, { operator: "=", value: "" }]);
  const remove = (at: number) => setConditions((list) => list.filter((_, i) => i !== at));

  return (
    <DialogFrame
      show={isShow}
      onHide={onClose}
      icon="filter"
      title={`${column?.name ?? ""} - 並べ替え・フィルタ`}
      wide
      className="sort-filter-dialog"
      footer={
        <DialogFooter
          onClose={onClose}
          onConfirm={() => onApply(order, type, conditions)}
          confirmIcon="check"
          confirmLabel="適用"
        />
      }
    >
      <Row className="g-3">
        <DialogCard
          md={5}
          icon="sort"
          title="並べ替え"
          aside={
            <>
              {order === "asc" && (
                <Badge bg="success">
                  <Icon name="arrow-up" className="me-1" />
                  昇順
                </Badge>
              )}
              {order === "desc" && (
                <Badge bg="danger">
                  <Icon name="arrow-down" className="me-1" />
                  降順
                </Badge>
              )}
            </>
          }
        >
          <Form.Group className="mb-3" controlId="sort-order">
            <Form.Label>
              {orderIcon(order)}
              順序
            </Form.Label>
            <Form.Select value={order} onChange={(e) => setOrder(e.target.value as DialogOrder)}>
              <SelectOptions items={SORT_ORDERS} />
            </Form.Select>
          </Form.Group>
          {order !== "none" && (
            <Form.Group controlId="sort-type">
              <Form.Label>比較方法</Form.Label>
              <Form.Select value={type} onChange={(e) => setType(e.target.value as SortType)}>
                <SelectOptions items={SORT_TYPES} />
              </Form.Select>
              <Form.Text>データの種類に応じて選択してください</Form.Text>
            </Form.Group>
          )}
        </DialogCard>
        <DialogCard
          md={7}
          icon="filter"
          title="フィルタ条件"
          aside={
            <>
              {conditions.length > 0 && <Badge bg="info">{conditions.length}件の条件</Badge>}
            </>
          }
        >
          {conditions.length === 0 ? (
            <div className="text-center py-4">
              <Icon name="filter" className="fa-3x text-muted opacity-25 mb-3" />
              <p className="text-muted">フィルタ条件が設定されていません</p>
              <Button variant="outline-primary" onClick={add}>
                <Icon name="plus" className="me-2" />
                最初の条件を追加
              </Button>
            </div>
          ) : (
            <>
              {conditions.map((c, i) => (
                <div
                  key={i}
                  className={`filter-condition border rounded p-2 mb-2 ${i % 2 === 0 ? "bg-white" : "bg-light"}`}
                >
                  <div className="d-flex justify-content-between align-items-center mb-2">
                    <strong>条件 {i + 1}</strong>
                    <Button
                      variant="outline-danger"
                      size="sm"
                      aria-label={`条件 ${i + 1} を削除`}
                      onClick={() => remove(i)}
                    >
                      <Icon name="trash" />
                    </Button>
                  </div>
                  <Row className="g-2">
                    <Col sm={6}>
                      <Form.Label className="small mb-1">演算子</Form.Label>
                      <Form.Select
                        size="sm"
                        aria-label="演算子"
                        value={c.operator}
                        onChange={(e) => change(i, { operator: e.target.value as FilterOperator })}
                      >
                        <SelectOptions items={OPERATORS} />
                      </Form.Select>
                    </Col>
                    <Col sm={6}>
                      <Form.Label className="small mb-1">値</Form.Label>
                      <InputGroup size="sm">
                        <InputGroup.Text>
                          <Icon name={operatorIcon(c.operator)} />
                        </InputGroup.Text>
                        <Form.Control
                          aria-label="値"
                          placeholder="検索値を入力"
                          value={c.value}
                          onChange={(e) => change(i, { value: e.target.value })}
                        />
                      </InputGroup>
                    </Col>
                    {(c.operator === ">" || c.operator === "<") && (
                      <Col sm={12}>
                        <Form.Label className="small mb-1">比較方法</Form.Label>
                        <Form.Select
                          size="sm"
                          aria-label="比較方法"
                          value={c.compareType ?? "real"}
                          onChange={(e) => change(i, { compareType: e.target.value as CompareType })}
                        >
                          <SelectOptions items={COMPARE_TYPES} />
                        </Form.Select>
                      </Col>
                    )}
                  </Row>
                </div>
              ))}
              <Button variant="outline-primary" size="sm" onClick={add}>
                <Icon name="plus" className="me-2" />
                条件を追加
              </Button>
            </>
          )}
        </DialogCard>
      </Row>
    </DialogFrame>
  );
}
